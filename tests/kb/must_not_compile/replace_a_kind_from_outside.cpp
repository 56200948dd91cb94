// refused: (passing .*const.* discards qualifiers|no viable overloaded '=')
// Only the store changes a kind's facts: assigning one store's facts of a
// kind to another's from outside would leave the store's indexes behind.
#include "kb/fact_store.h"

void take_texts(kb::FactStore& into, const kb::FactStore& from) { into.all<kb::t>() = from.all<kb::t>(); }
