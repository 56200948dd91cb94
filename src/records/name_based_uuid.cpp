// The name-based UUIDs of the xAPI statements, apart from the attempt
// names: only what needs SHA-1 links libcrypto, which the program itself
// (that makes only random names) then does not map.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "records/attempt_name.h"
#include "records/name_based_uuids.h"

namespace records {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<std::uint8_t, 16>> uuid_bytes(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int digit = hex_value(text[i]);
    if (digit < 0) return std::nullopt;
    bytes[at / 2] = static_cast<std::uint8_t>(bytes[at / 2] << 4 | digit);
    ++at;
  }
  return bytes;
}

// The SHA-1 of the default provider, fetched once, and one context that
// every digest reuses.
struct NameBasedUuids::Digest {
  EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~Digest() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(sha1);
  }
};

NameBasedUuids::NameBasedUuids(const std::array<std::uint8_t, 16>& name_space)
    : space_(name_space), digest_(std::make_unique<Digest>()) {}

NameBasedUuids::~NameBasedUuids() = default;

bool NameBasedUuids::append(std::string_view name, std::string& out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!digest_->sha1 || !digest_->context || !EVP_DigestInit_ex2(digest_->context, digest_->sha1, nullptr) ||
      !EVP_DigestUpdate(digest_->context, space_.data(), space_.size()) ||
      !EVP_DigestUpdate(digest_->context, name.data(), name.size()) ||
      !EVP_DigestFinal_ex(digest_->context, digest, &length) || length < 16)
    return false;
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  constexpr char hex_digits[] = "0123456789abcdef";
  char text[36];
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
    text[at++] = hex_digits[digest[i] >> 4];
    text[at++] = hex_digits[digest[i] & 15];
  }
  out.append(text, sizeof text);
  return true;
}

std::optional<std::string> name_based_uuid(const std::string& name_space, const std::string& name) {
  const auto space = uuid_bytes(name_space);
  if (!space) return std::nullopt;
  NameBasedUuids uuids(*space);
  std::string text;
  if (!uuids.append(name, text)) return std::nullopt;
  return text;
}

}  // namespace records
