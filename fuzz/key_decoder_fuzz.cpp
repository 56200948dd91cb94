// libFuzzer entry for the key decoder check (see key_decoder_check.h).
#include <cstdio>
#include <cstdlib>

#include "key_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_checks::Problem problem = fuzz_checks::check_key_decoder(fuzz_checks::as_text(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "key_decoder: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
