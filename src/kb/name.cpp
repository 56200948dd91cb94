#include "kb/name.h"

#include <cstring>
#include <deque>
#include <ostream>
#include <vector>

namespace kb {

namespace {

// A hash of a short text, eight bytes at a time: names are looked up for
// every name of every fact read, so this is on the loading path.
std::uint64_t hash_of_text(std::string_view text) {
  constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
  const char* p = text.data();
  const std::size_t size = text.size();
  const auto load8 = [](const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
  };
  const auto load4 = [](const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return std::uint64_t{word};
  };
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
// number. A slot keeps part of its text's hash, so a probe looks at the
// text itself only when that matches.
class NameTable {
 public:
  NameTable() {
    slots_.assign(1024, Slot{});
    const std::uint64_t hash = hash_of_text("");
    add("", hash, slot_of("", hash));  // number 0: the empty name
  }

  std::uint32_t number_of(std::string_view text) {
    if (text.empty()) return 0;
    const std::uint64_t hash = hash_of_text(text);
    Slot& slot = slot_of(text, hash);
    if (slot.number != 0) return slot.number - 1;
    // Kept at most half full, so probes stay short.
    if (2 * (texts_.size() + 1) <= slots_.size()) return add(text, hash, slot);
    grow();
    return add(text, hash, slot_of(text, hash));
  }

  const std::string& text_of(std::uint32_t number) const { return texts_[number]; }

 private:
  struct Slot {
    std::uint32_t number = 0;  // the name's number plus one; 0: empty
    std::uint32_t check = 0;   // the high half of its hash
  };

  static std::uint32_t check_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

  // Where a name's text is, for comparing, beside its hash.
  struct Entry {
    const char* data;
    std::size_t size;
    std::uint64_t hash;
  };

  std::uint32_t add(std::string_view text, std::uint64_t hash, Slot& slot) {
    const auto number = static_cast<std::uint32_t>(texts_.size());
    const std::string& added = texts_.emplace_back(text);
    entries_.push_back(Entry{added.data(), added.size(), hash});
    slot = Slot{number + 1, check_of(hash)};
    return number;
  }

  Slot& slot_of(std::string_view text, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t check = check_of(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.number == 0 || (slot.check == check && same_text(entries_[slot.number - 1], text))) return slot;
    }
  }

  // Names are short: up to sixteen bytes are compared as two words that may
  // overlap, without a call.
  static bool same_text(const Entry& entry, std::string_view text) {
    if (entry.size != text.size()) return false;
    const std::size_t size = text.size();
    if (size < 8 || size > 16) return std::memcmp(entry.data, text.data(), size) == 0;
    const auto word = [](const char* at) {
      std::uint64_t value;
      std::memcpy(&value, at, 8);
      return value;
    };
    return word(entry.data) == word(text.data()) && word(entry.data + size - 8) == word(text.data() + size - 8);
  }

  void grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    for (std::uint32_t number = 0; number < entries_.size(); ++number) {
      const Entry& entry = entries_[number];
      slot_of({entry.data, entry.size}, entry.hash) = Slot{number + 1, check_of(entry.hash)};
    }
  }

  std::deque<std::string> texts_;  // a deque: a text never moves once added
  std::vector<Entry> entries_;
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
