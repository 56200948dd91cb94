#include "records/attempt_name.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>

namespace records {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

std::string uuid_text(const std::array<std::uint8_t, 16>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += hex_digits[bytes[i] >> 4];
    text += hex_digits[bytes[i] & 15];
  }
  return text;
}

std::optional<std::array<std::uint8_t, 16>> uuid_bytes(const std::string& text) {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-' && (i == 8 || i == 13 || i == 18 || i == 23)) continue;
    const char* digit = std::strchr(hex_digits, std::tolower(static_cast<unsigned char>(text[i])));
    if (!digit || !*digit || at >= 32) return std::nullopt;
    bytes[at / 2] = static_cast<std::uint8_t>(bytes[at / 2] << 4 | (digit - hex_digits));
    ++at;
  }
  if (at != 32 || text.size() != 36) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> name_based_uuid(const std::string& name_space, const std::string& name) {
  const auto space = uuid_bytes(name_space);
  if (!space) return std::nullopt;
  std::string input(space->begin(), space->end());
  input += name;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha1(), nullptr) || length < 16) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::copy(digest, digest + 16, bytes.begin());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);  // version 5
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  return uuid_text(bytes);
}

std::string new_attempt_name() {
  static std::random_device entropy;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const auto word = entropy();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  return uuid_text(bytes);
}

}  // namespace records
