#include "kb/name.h"

#include <deque>
#include <ostream>
#include <vector>

namespace kb {

namespace {

// Every name's text by its number, and an open-addressed table from text to
// number (slots hold the number plus one; 0 is an empty slot).
class NameTable {
 public:
  NameTable() {
    texts_.emplace_back();  // number 0: the empty name
    hashes_.push_back(hash(""));
    slots_.assign(1024, 0);
    slot_of("", hashes_[0]) = 1;
  }

  std::uint32_t number_of(std::string_view text) {
    if (text.empty()) return 0;
    const std::size_t h = hash(text);
    std::uint32_t* slot = &slot_of(text, h);
    if (*slot != 0) return *slot - 1;
    // Kept at most half full, so probes stay short.
    if (2 * (texts_.size() + 1) > slots_.size()) {
      grow();
      slot = &slot_of(text, h);
    }
    const auto number = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(text);
    hashes_.push_back(h);
    *slot = number + 1;
    return number;
  }

  const std::string& text_of(std::uint32_t number) const { return texts_[number]; }

 private:
  static std::size_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

  std::uint32_t& slot_of(std::string_view text, std::size_t h) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      std::uint32_t& slot = slots_[i];
      if (slot == 0 || (hashes_[slot - 1] == h && texts_[slot - 1] == text)) return slot;
    }
  }

  void grow() {
    slots_.assign(slots_.size() * 2, 0);
    for (std::uint32_t number = 0; number < texts_.size(); ++number)
      slot_of(texts_[number], hashes_[number]) = number + 1;
  }

  std::deque<std::string> texts_;  // a deque: a text never moves once added
  std::vector<std::size_t> hashes_;
  std::vector<std::uint32_t> slots_;  // a power of two in size
};

// Never destroyed: a name may be read by anything, up to the program's
// last instruction.
NameTable& names() {
  static NameTable& table = *new NameTable;
  return table;
}

}  // namespace

Name::Name(std::string_view text) : id_(names().number_of(text)) {}

const std::string& Name::str() const { return names().text_of(id_); }

std::ostream& operator<<(std::ostream& out, Name name) { return out << name.str(); }

}  // namespace kb
