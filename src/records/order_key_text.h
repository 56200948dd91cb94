// An order key as one column of text: a JSON array of its names, so any
// name (commas, quotes and all) reads back exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/play_record.h"

namespace records {

std::string order_key_to_text(const std::vector<std::string>& key);
std::optional<std::vector<std::string>> order_key_from_text(const std::string& text);
// The same into `key`, reusing its strings (a long report reads millions
// of keys one after another into the same few); false, with `key` empty,
// when `text` is no key.
bool read_order_key(std::string_view text, std::vector<std::string>& key);

// A play's offered orders as (key text, order text), in key order: every
// writer takes the rows in the same order, so writers of one part at once
// wait for each other and never deadlock.
std::vector<std::pair<std::string, std::string>> sorted_offered(const Play& play);

}  // namespace records
