#include "base/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace base {

namespace {

constexpr std::array<char32_t, 256> make_table() {
  std::array<char32_t, 256> table{};
  constexpr char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                                0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                                0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) table[i] = low[i];
  for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
  table[127] = 0x2302;
  for (int i = 0; i < 128; ++i) table[128 + i] = high[i];
  return table;
}

constexpr std::array<char32_t, 256> glyphs = make_table();

// Characters that look like a glyph of the set and are typed for it.
constexpr std::pair<char32_t, std::uint8_t> look_alikes[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2208, 0xEE},  // element-of for epsilon
    {0x2205, 0xED},  // empty set for phi
};

}  // namespace

char32_t unicode_of_cp437(std::uint8_t code) { return glyphs[code]; }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8_of_cp437(std::uint8_t code) {
  std::string out;
  append_utf8(out, glyphs[code]);
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // Printable ASCII is its own glyph: each run of it is copied whole (the
  // checker writes a line through here for every finding).
  const auto printable = [](char b) { return b >= 0x20 && b < 0x7F; };
  for (auto at = bytes.begin(); at != bytes.end();) {
    const auto run_end = std::find_if_not(at, bytes.end(), printable);
    out.append(at, run_end);
    if (run_end == bytes.end()) break;
    append_utf8(out, glyphs[static_cast<std::uint8_t>(*run_end)]);
    at = run_end + 1;
  }
  return out;
}

namespace {

// Every byte as its glyph, except those `kept` lets through as they are.
template <class Kept>
std::string glyphs_except(std::string_view bytes, Kept kept) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto code = static_cast<std::uint8_t>(b);
    if (kept(code)) {
      out += b;
    } else {
      append_utf8(out, glyphs[code]);
    }
  }
  return out;
}

}  // namespace

std::string cp437_text_to_utf8(std::string_view bytes) {
  return glyphs_except(bytes, [](std::uint8_t code) { return code == 9 || code == 10 || code == 12 || code == 13; });
}

std::string cp437_lines_to_utf8(std::string_view bytes) {
  return glyphs_except(bytes, [](std::uint8_t code) { return code == 10; });
}

std::optional<std::uint8_t> cp437_of_unicode(char32_t character) {
  // The blank of code 0 is shown for convenience; a typed blank is code 32.
  if (character == 0x20) return std::uint8_t{0x20};
  for (int code = 1; code < 256; ++code) {
    if (glyphs[code] == character) return static_cast<std::uint8_t>(code);
  }
  for (const auto& [look_alike, code] : look_alikes) {
    if (look_alike == character) return code;
  }
  return std::nullopt;
}

}  // namespace base
