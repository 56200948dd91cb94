// The records' readers on any bytes: the file of records a program could
// not write (plays_from_json), an order key as the database keeps it
// (order_key_from_text) and the report's text for a terminal (printable).
// Whatever a reader takes must come back the same when written and read
// again, and printable's text never holds a control or a byte that is not
// UTF-8. The first byte chooses the reader.
#pragma once

#include <nlohmann/json.hpp>

#include "check_support.h"
#include "records/order_key_text.h"
#include "records/play_json.h"
#include "records/table_output.h"

namespace fuzz_checks {

inline Problem check_printable(std::string_view text) {
  const std::string shown = records::printable(std::string(text));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c < 0x20 || c == 0x7f) return "a C0 control or DEL at " + std::to_string(i);
    if (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) <= 0x9F)
      return "a C1 control at " + std::to_string(i);
  }
  try {
    (void)nlohmann::json(shown).dump();  // throws on bytes that are not UTF-8
  } catch (const nlohmann::json::exception&) {
    return "bytes that are not UTF-8";
  }
  return {};
}

inline Problem check_records_readers(std::string_view data) {
  ByteReader input(data);
  const std::uint8_t reader = input.byte();
  const std::string rest(input.rest());
  switch (reader % 3) {
    case 0: {
      const auto plays = records::plays_from_json(rest);
      if (!plays) return {};
      const std::string written = records::plays_to_json(*plays);
      const auto again = records::plays_from_json(written);
      if (!again) return "unsaved records written back do not read";
      if (records::plays_to_json(*again) != written) return "unsaved records change when read again";
      return {};
    }
    case 1: {
      const auto key = records::order_key_from_text(rest);
      if (!key) return {};
      if (records::order_key_from_text(records::order_key_to_text(*key)) != key) return "an order key changes";
      return {};
    }
    default: return check_printable(rest);
  }
}

}  // namespace fuzz_checks
