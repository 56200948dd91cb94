// A UUID's 16 bytes as its text, for the attempt names and the xAPI ids.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace records {

inline std::string uuid_text(const std::array<std::uint8_t, 16>& bytes) {
  constexpr char hex_digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += hex_digits[bytes[i] >> 4];
    text += hex_digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace records
