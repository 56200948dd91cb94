#include "caserun/text_store.h"

namespace caserun {

// The store keeps the texts indexed by key, in store order, so each
// lookup is one probe however many texts a part has.

std::vector<std::string> text_lines(const kb::FactStore& store, const kb::NameList& key) {
  const auto& facts = store.texts_under(key);
  // The lines lie apart in memory: all of them are asked for before any is
  // copied, so their cache misses overlap instead of queueing.
  for (const kb::t* fact : facts) __builtin_prefetch(fact);
  for (const kb::t* fact : facts) __builtin_prefetch(fact->line.data());
  std::vector<std::string> lines;
  lines.reserve(facts.size());
  for (const kb::t* fact : facts) lines.push_back(fact->line);
  return lines;
}

bool has_text(const kb::FactStore& store, const kb::NameList& key) { return !store.texts_under(key).empty(); }

std::optional<kb::NameList> nearest_text_key(const kb::FactStore& store, const kb::NameList& key) {
  kb::NameList prefix = key;
  for (;;) {
    if (has_text(store, prefix)) return prefix;
    if (prefix.empty()) return std::nullopt;
    prefix.pop_back();
  }
}

}  // namespace caserun
