// The benchmarks of the pieces measure a process in its steady state, as
// when the program loads a case part on every pass: memory freed by one
// load is kept by the allocator and used again by the next, so no
// iteration pays for first-touch page faults and another one does not.
// (The whole-process figures include those costs.)
#include <malloc.h>

namespace {

struct SteadyHeap {
  SteadyHeap() { mallopt(M_TRIM_THRESHOLD, 1 << 30); }
} steady_heap;

}  // namespace
