// The key decoder on any terminal bytes. The input is a series of reads:
// a control byte (the read's length and the pause before it) and then the
// bytes of the read. Whatever arrives, the decoder gives whole PC keys (a
// zero code is always followed by its second code) and holds at most one
// unfinished sequence, which a pause always settles. The same bytes read
// in one piece or split into reads, with no pause between them, give the
// same keys.
#pragma once

#include "check_support.h"
#include "console/key_decoder.h"

namespace fuzz_checks {

inline Problem check_whole_keys(const std::string& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == '\0' && ++i == codes.size()) return "a two-code key lacks its second code";
  return {};
}

inline Problem check_key_decoder(std::string_view input) {
  ByteReader reader(input);
  console::KeyDecoder timed, split, whole;
  std::string timed_codes, split_codes, all_bytes;
  std::int64_t now = 0;
  while (!reader.empty()) {
    const std::uint8_t control = reader.byte();
    const std::string_view bytes = reader.take(control & 0x0F);
    now += (control >> 4) * 7;  // pauses of 0 to 105 ms: around the Escape pause
    timed_codes += timed.settle(now);
    timed_codes += timed.feed(bytes, now);
    if (const auto deadline = timed.deadline(); deadline && *deadline < now) return "a deadline in the past";
    split_codes += split.feed(bytes, 0);
    all_bytes += bytes;
  }
  now += 1000;
  timed_codes += timed.settle(now);
  if (timed.deadline()) return "a pause left a sequence held";
  split_codes += split.settle(1000);
  if (Problem problem = check_whole_keys(timed_codes); !problem.empty()) return problem;
  if (Problem problem = check_whole_keys(split_codes); !problem.empty()) return problem;
  std::string whole_codes = whole.feed(all_bytes, 0);
  whole_codes += whole.settle(1000);
  if (whole_codes != split_codes) return "splitting the reads changed the keys";
  return {};
}

}  // namespace fuzz_checks
