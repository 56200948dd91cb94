// libFuzzer entry for the front token check (see front_token_check.h).
#include <cstdio>
#include <cstdlib>

#include "front_token_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_checks::Problem problem = fuzz_checks::check_front_token(fuzz_checks::as_text(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "front_token: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
