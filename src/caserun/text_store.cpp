#include "caserun/text_store.h"

#include <algorithm>

namespace caserun {

// The store keeps the texts indexed by key, in store order, so each
// lookup is one probe however many texts a part has.

TextLines text_lines(const kb::FactStore& store, const kb::NameList& key) { return TextLines(store.texts_under(key)); }

void CopiedLines::assign(const TextLines& lines) {
  // Where each line ends first, then the bytes into room that is only
  // ever made larger: nothing is allocated, filled or moved twice.
  ends_.resize(lines.size());
  std::size_t total = 0, index = 0;
  for (const kb::Text& line : lines) ends_[index++] = total += line.size();
  if (total > capacity_) {
    bytes_ = std::make_unique_for_overwrite<char[]>(total);
    capacity_ = total;
  }
  char* out = bytes_.get();
  for (const kb::Text& line : lines) out = std::copy(line.begin(), line.end(), out);
}

void copy_text_lines(const kb::FactStore& store, const kb::NameList& key, CopiedLines& lines) {
  lines.assign(text_lines(store, key));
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
