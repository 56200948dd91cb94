// The in-memory fact store: one sequence per kind, in insertion order.
// assert_first inserts before the first fact of a kind, assert_last after
// the last; nothing else reorders a sequence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kb/arena.h"
#include "kb/fact_blocks.h"
#include "kb/facts.h"
#include "kb/key_index.h"

namespace kb {

// The facts of one kind in store order. They sit in the blocks of a deque
// rather than in one allocation each (a case file holds up to hundreds of
// thousands). A fact is never changed in place, only retracted and
// asserted, so every change goes through here and counts a revision: an
// index over the sequence knows when it is out of date.
template <class K>
class Facts {
  using Sequence = std::deque<K, FactBlockAllocator<K>>;

 public:
  using value_type = K;
  using const_iterator = typename Sequence::const_iterator;
  using iterator = const_iterator;

  const_iterator begin() const { return facts_.begin(); }
  const_iterator end() const { return facts_.end(); }
  std::size_t size() const { return facts_.size(); }
  bool empty() const { return facts_.empty(); }
  const K& front() const { return facts_.front(); }
  const K& back() const { return facts_.back(); }
  // The fact at a place in store order, counted from 0.
  const K& operator[](std::size_t index) const { return facts_[index]; }

  Facts() = default;
  // A sequence that takes another's facts has changed, and its revision
  // moves on past both: never back to one an index was built at.
  Facts(const Facts& other) : facts_(other.facts_), revision_(other.revision_ + 1) {}
  Facts(Facts&& other) noexcept : facts_(std::move(other.facts_)), revision_(other.revision_ + 1) { ++other.revision_; }
  Facts& operator=(const Facts& other) {
    if (this != &other) {
      facts_ = other.facts_;
      revision_ = std::max(revision_, other.revision_) + 1;
    }
    return *this;
  }
  Facts& operator=(Facts&& other) noexcept {
    if (this != &other) {
      facts_ = std::move(other.facts_);
      revision_ = std::max(revision_, other.revision_) + 1;
      ++other.revision_;
    }
    return *this;
  }
  ~Facts() = default;

  void push_front(K fact) { facts_.push_front(std::move(fact)), ++revision_; }
  void push_back(K fact) { facts_.push_back(std::move(fact)), ++revision_; }
  void pop_front() { facts_.pop_front(), ++revision_; }
  // Removes one fact; returns the position of the next one.
  const_iterator erase(const_iterator at) {
    ++revision_;
    return facts_.erase(at);
  }
  void clear() { facts_.clear(), ++revision_; }

  // Changes whenever the sequence changes.
  std::uint64_t revision() const { return revision_; }

  bool operator==(const Facts& other) const { return facts_ == other.facts_; }

 private:
  Sequence facts_;
  std::uint64_t revision_ = 0;
};

template <class... K>
struct StoreTuple {
  using type = std::tuple<Facts<K>...>;
};
template <class... K>
StoreTuple<K...> store_tuple_of(KindList<K...>);

class FactStore {
 public:
  // The facts of one kind in store order, to read. Every change goes
  // through the store's own functions below, which keep its indexes and
  // arenas right.
  template <class K>
  const Facts<K>& all() const {
    return std::get<Facts<K>>(kinds_);
  }

  template <class K>
  void assert_first(K fact) {
    facts_of<K>().push_front(std::move(fact));
  }
  template <class K>
  void assert_last(K fact) {
    facts_of<K>().push_back(std::move(fact));
  }

  // First fact of the kind, or none.
  template <class K>
  std::optional<K> first_fact() const {
    const auto& facts = all<K>();
    if (facts.empty()) return std::nullopt;
    return facts.front();
  }
  // First fact of the kind for which match(fact) holds, or none.
  template <class K, class Match>
  std::optional<K> first_fact(Match match) const {
    for (const K& fact : all<K>())
      if (match(fact)) return fact;
    return std::nullopt;
  }
  template <class K, class Match>
  bool any_fact(Match match) const {
    return first_fact<K>(match).has_value();
  }

  // The `t` facts whose key equals key, in store order; empty when none.
  // Valid until the next change of the `t` facts.
  const std::vector<const t*>& texts_under(const NameList& key) const { return text_index_.under(all<t>(), key); }
  // Whether an `ordered` fact has this key. Walked while there are few
  // orders, as in a part being played; looked up in an index when there are
  // many (the checker plays every order of a part at once).
  bool has_ordered(const NameList& key) const {
    const auto& orders = all<ordered>();
    if (orders.size() <= few_orders) {
      for (const ordered& o : orders)
        if (o.key == key) return true;
      return false;
    }
    return ordered_keys_.contains(orders, key);
  }
  // The first `means` fact of the name, or none.
  const means* first_means(const Name& name) const {
    const auto& found = means_index_.under(all<means>(), name);
    return found.empty() ? nullptr : found.front();
  }

  // Removes one fact found by a walk of all<K>(); returns the next position.
  template <class K>
  typename Facts<K>::iterator retract_fact(typename Facts<K>::iterator at) {
    return facts_of<K>().erase(at);
  }
  // Removes the first fact for which match(fact) holds; false when none does.
  template <class K, class Match>
  bool retract_first(Match match) {
    auto& facts = facts_of<K>();
    for (auto it = facts.begin(); it != facts.end(); ++it)
      if (match(*it)) {
        facts.erase(it);
        return true;
      }
    return false;
  }

  // Removes the first fact of the kind and appends the new one; fails,
  // changing nothing, when the kind is empty.
  template <class K>
  bool replace_first(K fact) {
    auto& facts = facts_of<K>();
    if (facts.empty()) return false;
    facts.pop_front();
    facts.push_back(std::move(fact));
    return true;
  }

  // Replaces a kind that holds a single fact: everything of the kind goes,
  // then the new fact is added at the end.
  template <class K>
  void set_single(K fact) {
    retract_all<K>();
    assert_last(std::move(fact));
  }

  template <class K>
  void retract_all() {
    facts_of<K>().clear();
  }
  // Empties every kind of the group, and gives back the memory its fact
  // file was read into.
  void retract_all(Group group);

  // Where a fact file's facts for the group keep their texts and lists.
  Arena& arena(Group group) { return arenas_[static_cast<std::size_t>(group)]; }

  // The store's rules, checked fact by fact: every text and list that does
  // not own its memory lies in its own group's arena, and every index that
  // counts itself current names exactly the facts of its kind. Empty when
  // they hold, else what broke. Debug builds (the sanitizer suite) check
  // them each time a group is emptied.
  std::string broken_invariant() const;

 private:
  template <class K>
  Facts<K>& facts_of() {
    return std::get<Facts<K>>(kinds_);
  }

  typename decltype(store_tuple_of(AllKinds{}))::type kinds_;
  // Lookups that would walk a whole kind, kept up to date with it.
  mutable KeyIndex<t, &t::key> text_index_;
  mutable KeyIndex<means, &means::name> means_index_;
  static constexpr std::size_t few_orders = 16;
  mutable KeySet<ordered, &ordered::key> ordered_keys_;
  Arena arenas_[std::size(all_groups)];
};

}  // namespace kb
