// libFuzzer entry for the paint picture check (see paint_picture_check.h).
#include <cstdio>
#include <cstdlib>

#include "paint_picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_checks::Problem problem = fuzz_checks::check_paint_picture(fuzz_checks::as_text(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "paint_picture: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
