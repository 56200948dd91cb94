// libFuzzer entry for the server's input check (see serve_input_check.h).
#include <cstdio>
#include <cstdlib>

#include "serve_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_checks::Problem problem = fuzz_checks::check_serve_input(fuzz_checks::as_text(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "serve_input: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
