// Places where the tests make the server fail on purpose, to show that one
// failing request or session ends only itself. Armed only in the build of
// the server made for the tests (WARDROUND_FAULT_POINTS); in the installed
// server each is an empty inline function.
#pragma once

#include <string_view>

namespace serve {

#ifdef WARDROUND_FAULT_POINTS
// Throws std::runtime_error when `detail` (a request target, keys, output)
// holds the word "wardround-fault".
void fault_point(std::string_view where, std::string_view detail);
#else
inline void fault_point(std::string_view, std::string_view) {}
#endif

}  // namespace serve
