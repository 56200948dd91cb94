#include "records/percent_encoding.h"

#include <array>

namespace records {

namespace {

constexpr std::array<bool, 256> unreserved_bytes = [] {
  std::array<bool, 256> unreserved{};
  for (int c = 0; c < 256; ++c)
    unreserved[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                              (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
  return unreserved;
}();

}  // namespace

void append_percent_encoded(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of unreserved bytes in one copy (a name is mostly one).
    std::size_t run = i;
    while (run < text.size() && unreserved_bytes[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    if (run == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[run]);
    const char encoded[3] = {'%', hex[byte >> 4], hex[byte & 15]};
    out.append(encoded, 3);
    i = run + 1;
  }
}

std::string percent_encoded(const std::string& text) {
  std::string out;
  append_percent_encoded(out, text);
  return out;
}

}  // namespace records
