// libFuzzer entry for the records' readers (see records_readers_check.h).
#include <cstdio>
#include <cstdlib>

#include "records_readers_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_checks::Problem problem = fuzz_checks::check_records_readers(fuzz_checks::as_text(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "records_readers: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
