#include "caserun/text_store.h"

namespace caserun {

// The store keeps the texts indexed by key, in store order, so each
// lookup is one probe however many texts a part has.

TextLines text_lines(const kb::FactStore& store, const kb::NameList& key) { return TextLines(store.texts_under(key)); }

void CopiedLines::assign(const TextLines& lines) {
  clear();
  std::size_t total = 0;
  for (const kb::Text& line : lines) total += line.size();
  bytes_.reserve(total);
  ends_.reserve(lines.size());
  for (const kb::Text& line : lines) {
    bytes_.append(line.view());
    ends_.push_back(bytes_.size());
  }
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
