#include "caserun/text_store.h"

#include <algorithm>

namespace caserun {

std::vector<std::string> text_lines(const kb::FactStore& store, const kb::NameList& key) {
  std::vector<std::string> lines;
  for (const kb::t& fact : store.all<kb::t>())
    if (fact.key == key) lines.push_back(fact.line);
  return lines;
}

bool has_text(const kb::FactStore& store, const kb::NameList& key) {
  const auto& facts = store.all<kb::t>();
  return std::any_of(facts.begin(), facts.end(), [&](const kb::t& fact) { return fact.key == key; });
}

std::optional<kb::NameList> nearest_text_key(const kb::FactStore& store, const kb::NameList& key) {
  kb::NameList prefix = key;
  for (;;) {
    if (has_text(store, prefix)) return prefix;
    if (prefix.empty()) return std::nullopt;
    prefix.pop_back();
  }
}

}  // namespace caserun
