// The in-memory fact store: one sequence per kind, in insertion order.
// assert_first inserts before the first fact of a kind, assert_last after
// the last; nothing else reorders a sequence.
#pragma once

#include <list>
#include <optional>
#include <tuple>

#include "kb/facts.h"

namespace kb {

template <class K>
using Facts = std::list<K>;

template <class... K>
struct StoreTuple {
  using type = std::tuple<Facts<K>...>;
};
template <class... K>
StoreTuple<K...> store_tuple_of(KindList<K...>);

class FactStore {
 public:
  // The facts of one kind in store order. Iterate it for each_fact; erase
  // an element through retract_fact.
  template <class K>
  Facts<K>& all() {
    return std::get<Facts<K>>(kinds_);
  }
  template <class K>
  const Facts<K>& all() const {
    return std::get<Facts<K>>(kinds_);
  }

  template <class K>
  void assert_first(K fact) {
    all<K>().push_front(std::move(fact));
  }
  template <class K>
  void assert_last(K fact) {
    all<K>().push_back(std::move(fact));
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

  // Removes one fact found by a walk of all<K>(); returns the next position.
  template <class K>
  typename Facts<K>::iterator retract_fact(typename Facts<K>::iterator at) {
    return all<K>().erase(at);
  }
  // Removes the first fact for which match(fact) holds; false when none does.
  template <class K, class Match>
  bool retract_first(Match match) {
    auto& facts = all<K>();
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
    auto& facts = all<K>();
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
    all<K>().clear();
  }
  void retract_all(Group group);

 private:
  typename decltype(store_tuple_of(AllKinds{}))::type kinds_;
};

}  // namespace kb
