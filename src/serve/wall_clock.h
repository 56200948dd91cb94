// The server's wall clock, in whole seconds since 1970: the unit the
// records database keeps expiry and retry times in.
#pragma once

#include <chrono>
#include <cstdint>

namespace serve {

inline std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace serve
