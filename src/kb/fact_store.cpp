#include "kb/fact_store.h"

namespace kb {

void FactStore::retract_all(Group group) {
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    if (K::group == group) retract_all<K>();
  });
  // Nothing of the group is left to use its arena.
  arena(group).release();
}

}  // namespace kb
