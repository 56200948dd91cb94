// The name-based UUIDs of the xAPI statements, apart from the attempt
// names: only what needs SHA-1 links libcrypto, which the program itself
// (that makes only random names) then does not map.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "records/attempt_name.h"
#include "records/uuid_text.h"

namespace records {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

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

}  // namespace records
