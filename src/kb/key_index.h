// An index of the facts of one kind by one of their fields, for lookups
// that would otherwise walk the whole kind: the facts grouped by that
// field's value, each group in store order. Built from the whole sequence
// when asked for after a change, so loading stays a plain append and every
// lookup after it is one probe of an open-addressed table (slots hold the
// value's hash, so a probe compares values only on a hash match). A copy
// starts out of date: its pointers would name the other store's facts.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kb/facts.h"

namespace kb {

template <class K>
class Facts;

inline std::size_t hash_of(Name name) { return std::hash<Name>{}(name); }
inline std::size_t hash_of(const NameList& names) {
  std::size_t hash = names.size();
  for (Name name : names) hash = (hash ^ name.id()) * 0x100000001b3u;
  return hash ^ (hash >> 29);
}

template <class K, auto field>
class KeyIndex {
 public:
  using Key = std::remove_cvref_t<decltype(std::declval<const K&>().*field)>;

  KeyIndex() = default;
  KeyIndex(const KeyIndex&) {}
  KeyIndex& operator=(const KeyIndex&) {
    built_ = false;
    return *this;
  }

  // The facts whose field equals key, in store order; empty when none.
  const std::vector<const K*>& under(const Facts<K>& facts, const Key& key) {
    if (!built_ || revision_ != facts.revision()) build(facts);
    static const std::vector<const K*> none;
    const Slot& slot = slot_of(key, hash_of(key));
    const auto& found = slot.group == 0 ? none : groups_[slot.group - 1].facts;
#ifndef NDEBUG
    // Each fact handed out is read: a stale one is a use after free for
    // the sanitizers, or a key that does not match.
    for (const K* fact : found) assert(fact->*field == key && "an index named a fact that is not its kind's");
#endif
    return found;
  }

  // Whether it counts itself up to date with facts, and how many facts it
  // then names (for the store's checks).
  bool current_for(const Facts<K>& facts) const { return built_ && revision_ == facts.revision(); }
  std::size_t indexed() const {
    std::size_t count = 0;
    for (const Group& group : groups_) count += group.facts.size();
    return count;
  }
  // Whether every fact it names is one of facts.
  bool names_only(const Facts<K>& facts) const {
    std::vector<const K*> present;
    for (const K& fact : facts) present.push_back(&fact);
    std::sort(present.begin(), present.end());
    for (const Group& group : groups_)
      for (const K* fact : group.facts)
        if (!std::binary_search(present.begin(), present.end(), fact)) return false;
    return true;
  }

 private:
  // The value is kept here, beside the slots, rather than read from a fact
  // somewhere in the store: a probe touches less memory.
  struct Group {
    Key key;
    std::size_t hash;
    std::vector<const K*> facts;
  };
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t group = 0;  // index into groups_ plus one; 0: empty
  };

  void build(const Facts<K>& facts) {
    groups_.clear();
    slots_.clear();
    grow();
    for (const K& fact : facts) {
      const Key& key = fact.*field;
      const std::size_t hash = hash_of(key);
      Slot* slot = &slot_of(key, hash);
      if (slot->group == 0) {
        // Kept at most half full, so probes stay short.
        if (2 * (groups_.size() + 1) > slots_.size()) {
          grow();
          slot = &slot_of(key, hash);
        }
        groups_.push_back(Group{key, hash, {}});
        *slot = Slot{hash, static_cast<std::uint32_t>(groups_.size())};
      }
      groups_[slot->group - 1].facts.push_back(&fact);
    }
    built_ = true;
    revision_ = facts.revision();
  }

  // Room for twice as many slots, the groups placed anew.
  void grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, Slot{});
    for (std::size_t g = 0; g < groups_.size(); ++g)
      slot_of(groups_[g].key, groups_[g].hash) = Slot{groups_[g].hash, static_cast<std::uint32_t>(g + 1)};
  }

  // The slot of key: the one holding it, or the empty one where it belongs.
  Slot& slot_of(const Key& key, std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.group == 0) return slot;
      if (slot.hash != hash) continue;
      const Group& group = groups_[slot.group - 1];
      __builtin_prefetch(group.facts.data());  // wanted next, fetched while the keys compare
      if (group.key == key) return slot;
    }
  }

  bool built_ = false;
  std::uint64_t revision_ = 0;
  std::vector<Group> groups_;
  std::vector<Slot> slots_;  // a power of two, at most half full
};

// Whether some fact of a kind has a field equal to a value, for a kind that
// changes often between lookups: the hashes of the field sorted beside
// their facts, rebuilt after a change without allocating (the vector keeps
// its room), looked up by binary search.
template <class K, auto field>
class KeySet {
 public:
  using Key = std::remove_cvref_t<decltype(std::declval<const K&>().*field)>;

  KeySet() = default;
  KeySet(const KeySet&) {}
  KeySet& operator=(const KeySet&) {
    built_ = false;
    return *this;
  }

  bool contains(const Facts<K>& facts, const Key& key) {
    if (!built_ || revision_ != facts.revision()) build(facts);
    const std::size_t hash = hash_of(key);
    auto at = std::lower_bound(entries_.begin(), entries_.end(), hash,
                               [](const Entry& entry, std::size_t h) { return entry.hash < h; });
    for (; at != entries_.end() && at->hash == hash; ++at)
      if (*at->key == key) return true;
    return false;
  }

 private:
  struct Entry {
    std::size_t hash;
    const Key* key;
  };

  void build(const Facts<K>& facts) {
    entries_.clear();
    for (const K& fact : facts) entries_.push_back(Entry{hash_of(fact.*field), &(fact.*field)});
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    built_ = true;
    revision_ = facts.revision();
  }

  bool built_ = false;
  std::uint64_t revision_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace kb
