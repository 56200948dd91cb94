// Retrieval from the text store: a text is every `t` line whose key equals
// the given key (same length, equal names), in store order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kb/fact_store.h"
#include "kb/facts.h"

namespace caserun {

// The lines of the text under key; empty when there is none.
std::vector<std::string> text_lines(const kb::FactStore& store, const kb::NameList& key);

bool has_text(const kb::FactStore& store, const kb::NameList& key);

// The longest prefix of key, key itself and the empty key included, that has
// a text; none when no prefix has one.
std::optional<kb::NameList> nearest_text_key(const kb::FactStore& store, const kb::NameList& key);

}  // namespace caserun
