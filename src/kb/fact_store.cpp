/*
 * Checks that borrowed texts and lists lie in their own group's arena and that current indexes
 * match their facts, and empties whole groups. The check walks the kinds, picks a placed_right
 * overload per field, then looks at two indexes, reporting the first fault as text. Emptying
 * clears the facts before releasing the arena they may borrow from.
 */
#include "kb/fact_store.h"

#include <cassert>
#include <type_traits>

namespace kb {

namespace {

// Whether a field's memory is its own or lies in the arena, down to the
// lists inside a list.
bool placed_right(const Text& text, const Arena& arena) {
  return text.owns() || text.empty() || arena.holds(text.data());
}
template <class T>
bool placed_right(const List<T>& list, const Arena& arena) {
  if (!list.owns() && !list.empty() && !arena.holds(list.data())) return false;
  if constexpr (is_list<T>) {
    // An owning outer list can still hold inner lists that borrow, so each is checked.
    for (const T& inner : list)
      if (!placed_right(inner, arena)) return false;
  }
  return true;
}
template <class V>
bool placed_right(const V&, const Arena&) {
  // A field type that owns memory fails to compile here until it gets its own overload.
  static_assert(std::is_trivially_destructible_v<V>, "a field kind the store's check does not know");
  return true;
}

template <class Index, class K>
std::string index_fault(const Index& index, const Facts<K>& facts, const char* name) {
  // An outdated index is no fault: the next lookup rebuilds it before using its pointers.
  if (!index.current_for(facts)) return "";
  // Membership alone would pass an index naming 2 of 3 facts, so the counts are compared too.
  if (index.indexed() != facts.size() || !index.names_only(facts))
    return std::string("the index of ") + name + " counts itself current but names other facts";
  return "";
}

}  // namespace

std::string FactStore::broken_invariant() const {
  std::string broken;
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    // The walk over kinds cannot stop early, so later kinds return at once and keep the first
    // fault.
    if (!broken.empty()) return;
    const Arena& own_arena = arenas_[static_cast<std::size_t>(K::group)];
    for (const K& fact : all<K>()) {
      // fields() gives references to change; here they are only read.
      std::apply(
          [&](const auto&... field) {
            ((broken.empty() && !placed_right(field, own_arena)
                  ? broken = std::string("a ") + K::kind_name + " fact borrows memory outside its group's arena"
                  : broken),
             ...);
          },
          const_cast<K&>(fact).fields());
      if (!broken.empty()) return;
    }
  });
  if (broken.empty()) broken = index_fault(text_index_, all<t>(), "t");
  if (broken.empty()) broken = index_fault(means_index_, all<means>(), "means");
  return broken;
}

void FactStore::retract_all(Group group) {
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    if (K::group == group) retract_all<K>();
  });
#ifndef NDEBUG
  assert(broken_invariant().empty() && "the fact store's rules are broken");
#endif
  // Nothing of the group is left to use its arena.
  arena(group).release();
}

}  // namespace kb
