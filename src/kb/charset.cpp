#include "kb/charset.h"

#include <cstdint>
#include <cstring>

#include "base/cp437.h"

namespace kb {

namespace {

struct Decoded {
  char32_t character = 0;
  std::size_t length = 0;  // 0: no valid sequence starts here
};

// One strictly valid UTF-8 sequence at `at`: no overlong forms, no
// surrogates, nothing above U+10FFFF.
Decoded decode(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
  } else {
    return {};
  }
  if (at + length > bytes.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {};
    c = (c << 6) | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

struct Survey {
  bool beyond_ascii = false;       // some byte of 128 or more
  std::size_t sequences = 0;       // valid multi-byte sequences
  std::size_t bad_bytes = 0;       // bytes that are no part of one
  std::optional<std::size_t> bad;  // offset of the first of them
};

Survey survey(std::string_view bytes) {
  Survey result;
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode(bytes, at);
    if (d.length == 0) {
      result.beyond_ascii = true;
      ++result.bad_bytes;
      if (!result.bad) result.bad = at;
      ++at;
      continue;
    }
    if (d.length > 1) result.beyond_ascii = true, ++result.sequences;
    at += d.length;
  }
  return result;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

// No byte of 128 or more. Every file loaded is tested, so 32 bytes are
// tested at a time (four words or'ed together, which compilers make one
// vector test), then eight.
bool plain_ascii(std::string_view bytes) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  const auto word_at = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
  };
  std::size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32)
    if ((word_at(at) | word_at(at + 8) | word_at(at + 16) | word_at(at + 24)) & high_bits) return false;
  for (; at + 8 <= bytes.size(); at += 8)
    if (word_at(at) & high_bits) return false;
  for (; at < bytes.size(); ++at)
    if (static_cast<unsigned char>(bytes[at]) >= 0x80) return false;
  return true;
}

std::string to_pc_charset(std::string&& bytes) {
  if (plain_ascii(bytes)) return std::move(bytes);
  return to_pc_charset(std::string_view(bytes));
}

std::string to_pc_charset(std::string_view bytes, std::vector<UnmappedCharacter>* unmapped) {
  const Survey s = survey(bytes);
  if (!s.beyond_ascii || s.bad) return std::string(bytes);
  if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark) bytes.remove_prefix(byte_order_mark.size());

  std::string out;
  out.reserve(bytes.size());
  int line = 1, column = 1;
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode(bytes, at);
    at += d.length;
    if (d.character < 0x80) {
      out += static_cast<char>(d.character);
    } else if (const auto code = base::cp437_of_unicode(d.character)) {
      out += static_cast<char>(*code);
    } else {
      out += '?';
      if (unmapped) unmapped->push_back({line, column, d.character});
    }
    if (d.character == '\n') {
      ++line, column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

std::optional<Position> broken_utf8(std::string_view bytes) {
  const Survey s = survey(bytes);
  // A file in the PC character set forms a UTF-8 sequence now and then by
  // chance; a UTF-8 file spoilt by a stray byte has far more of them.
  if (!s.bad || s.sequences < 2 * s.bad_bytes) return std::nullopt;
  Position at{1, 1};
  for (std::size_t i = 0; i < *s.bad; ++i) {
    if (bytes[i] == '\n') {
      ++at.line, at.column = 1;
    } else {
      ++at.column;
    }
  }
  return at;
}

}  // namespace kb
