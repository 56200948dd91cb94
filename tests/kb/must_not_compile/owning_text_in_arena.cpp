// refused: an element that owns memory cannot be stored in an arena
// A list of texts stored in an arena would leak every text that owns its
// bytes: nothing in an arena is ever destroyed.
#include <vector>

#include "kb/list.h"
#include "kb/text.h"

void store_texts(kb::Arena& arena) {
  std::vector<kb::Text> texts{"owned", "bytes"};
  auto stored = kb::List<kb::Text>::stored_in(arena, std::span(texts));
  (void)stored;
}
