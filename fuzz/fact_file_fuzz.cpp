// libFuzzer entry for the fact file check (see fact_file_check.h).
#include <cstdio>
#include <cstdlib>

#include "fact_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_checks::Problem problem = fuzz_checks::check_fact_file(fuzz_checks::as_text(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "fact_file: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
