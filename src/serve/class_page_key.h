// The key of a row of the class table in a page link ("CASE.PART.SET.LEARNER"):
// the next page starts after its last row, the previous one ends before its
// first, so rows added meanwhile move no row to another page.
#pragma once

#include <optional>
#include <string>

#include "records/record_store.h"

namespace serve {

std::string class_key_text(const records::ClassKey& key);

// Nothing for a text that is no key: too long, numbers that are not small,
// a set name no set could have.
std::optional<records::ClassKey> class_key_of(const std::string& text);

// The longest key taken from an address: a learner's name of 40 characters
// of up to four bytes, a set's name, two numbers.
constexpr std::size_t longest_class_key = 4 * 40 + 32 + 12;

}  // namespace serve
