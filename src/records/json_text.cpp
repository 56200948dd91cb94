#include "records/json_text.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace records {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// How many continuation bytes a lead byte takes, and the range its first
// continuation must be in (which rules out overlong forms, surrogates and
// code points above U+10FFFF); 0: not a lead byte.
struct Lead {
  int continuations;
  unsigned char low, high;
};

Lead lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The bytes written as they are whatever comes next: printable ASCII but
// the quote and the backslash.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
  std::size_t i = 0, plain_from = 0;
  auto flush = [&](std::size_t to) { out.append(text.data() + plain_from, to - plain_from); };
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (plain_bytes[byte]) {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      // A whole, valid sequence is copied as it is; the bytes of a broken
      // one become one U+FFFD, and the byte that broke it is read again.
      const Lead lead = lead_of(byte);
      std::size_t end = i + 1;
      bool valid = lead.continuations > 0;
      for (int k = 0; valid && k < lead.continuations; ++k, ++end) {
        if (end >= text.size()) {
          valid = false;
          break;
        }
        const auto next = static_cast<unsigned char>(text[end]);
        const unsigned char low = k == 0 ? lead.low : 0x80, high = k == 0 ? lead.high : 0xBF;
        if (next < low || next > high) valid = false;
        if (!valid) break;
      }
      if (valid) {
        i = end;
        continue;
      }
      flush(i);
      out += replacement;
      i = end == i + 1 || lead.continuations == 0 ? i + 1 : end;
      plain_from = i;
      continue;
    }
    flush(i);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex_digits[byte >> 4];
        out += hex_digits[byte & 15];
    }
    plain_from = ++i;
  }
  flush(i);
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_json_escaped(out, text);
  out += '"';
}

void append_json_number(std::string& out, long long number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

void append_json_number(std::string& out, double number) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
  if (std::string_view(digits, static_cast<std::size_t>(end - digits)).find_first_of(".e") == std::string_view::npos)
    out += ".0";
}

}  // namespace records
