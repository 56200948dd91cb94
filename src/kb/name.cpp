#include "kb/name.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <ostream>
#include <vector>

namespace kb {

namespace {

// Eight and four bytes of a text as a word, wherever they lie.
std::uint64_t load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}
std::uint64_t load4(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// A hash of a short text, eight bytes at a time: names are looked up for
// every name of every fact read, so this is on the loading path.
std::uint64_t hash_of_text(std::string_view text) {
  constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
  const char* p = text.data();
  const std::size_t size = text.size();
  std::uint64_t hash = size * multiplier;
  const auto mix = [&](std::uint64_t word) {
    hash = (hash ^ word) * multiplier;
    hash ^= hash >> 29;
  };
  if (size >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) mix(load8(p + at));
    if (at < size) mix(load8(p + size - 8));  // the last bytes, overlapping
  } else if (size >= 4) {
    mix(load4(p) | load4(p + size - 4) << 32);
  } else if (size > 0) {
    const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])}; };
    mix(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
  }
  // Every byte reaches the low bits, which pick the slot.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  return hash;
}

// Every name's text by its number, and an open-addressed table from text to
// number. A slot holds its name's length and first sixteen bytes, so most
// lookups read one slot and nothing else: names are short.
class NameTable {
 public:
  NameTable() {
    slots_.assign(1024, Slot{});
    add("", hash_of_text(""), slot_of(""));  // number 0: the empty name
  }

  std::uint32_t number_of(std::string_view text) {
    if (text.empty()) return 0;
    Slot& slot = slot_of(text);
    if (slot.number != 0) return slot.number - 1;
    const std::uint64_t hash = hash_of_text(text);
    // Kept at most half full, so probes stay short.
    if (2 * (texts_.size() + 1) <= slots_.size()) return add(text, hash, slot);
    grow();
    return add(text, hash, slot_of(text));
  }

  const std::string& text_of(std::uint32_t number) const { return texts_[number]; }

 private:
  static constexpr std::size_t head_size = 16;
  struct Slot {
    std::uint32_t number = 0;  // the name's number plus one; 0: empty
    std::uint32_t size = 0;
    char head[head_size] = {};  // the first bytes of the text, the rest zero
  };

  std::uint32_t add(std::string_view text, std::uint64_t hash, Slot& slot) {
    const auto number = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(text);
    hashes_.push_back(hash);
    place(number, slot);
    return number;
  }

  void place(std::uint32_t number, Slot& slot) const {
    const std::string& text = texts_[number];
    slot.number = number + 1;
    slot.size = static_cast<std::uint32_t>(text.size());
    std::memcpy(slot.head, text.data(), std::min(text.size(), head_size));
  }

  Slot& slot_of(std::string_view text) { return slot_of(text, hash_of_text(text)); }
  Slot& slot_of(std::string_view text, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.number == 0 || (slot.size == text.size() && same_text(slot, text))) return slot;
    }
  }

  // Whether the slot's name is text, of the same length. The head is
  // compared as words that may overlap, all within both texts.
  bool same_text(const Slot& slot, std::string_view text) const {
    const char* p = text.data();
    const std::size_t size = text.size();
    if (size > head_size) {
      return load8(slot.head) == load8(p) && load8(slot.head + 8) == load8(p + 8) &&
             std::memcmp(texts_[slot.number - 1].data() + head_size, p + head_size, size - head_size) == 0;
    }
    if (size >= 8) return load8(slot.head) == load8(p) && load8(slot.head + size - 8) == load8(p + size - 8);
    if (size >= 4) return load4(slot.head) == load4(p) && load4(slot.head + size - 4) == load4(p + size - 4);
    return std::memcmp(slot.head, p, size) == 0;
  }

  void grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    for (std::uint32_t number = 0; number < texts_.size(); ++number)
      place(number, slot_of(texts_[number], hashes_[number]));
  }

  std::deque<std::string> texts_;  // a deque: a text never moves once added
  std::vector<std::uint64_t> hashes_;
  std::vector<Slot> slots_;  // a power of two in size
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
