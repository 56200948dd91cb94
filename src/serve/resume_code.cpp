#include "serve/resume_code.h"

#include <openssl/evp.h>

#include <cstdint>
#include <stdexcept>

#include "serve/random_token.h"

namespace serve {

namespace {

constexpr char symbols[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";  // Crockford's, without I L O U
constexpr std::size_t code_length = 12;

}  // namespace

std::string new_resume_code() {
  const std::string hex = random_token(8);
  std::uint64_t bits = std::stoull(hex, nullptr, 16);
  std::string code;
  for (std::size_t i = 0; i < code_length; ++i) {
    code += symbols[bits & 31];
    bits >>= 5;
  }
  return code;
}

std::string shown_resume_code(const std::string& code) {
  std::string shown;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i > 0 && i % 4 == 0) shown += '-';
    shown += code[i];
  }
  return shown;
}

std::string typed_resume_code(const std::string& typed) {
  if (typed.size() > 64) return "";
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    bool known = false;
    for (const char s : std::string_view(symbols)) known = known || s == c;
    if (!known) return "";
    code += c;
  }
  return code.size() == code_length ? code : "";
}

std::string resume_code_hash(const std::string& code) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(code.data(), code.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("cannot hash a resume code");
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

}  // namespace serve
