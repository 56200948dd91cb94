#include "serve/teacher_password.h"

#include <sodium.h>

namespace serve {

namespace {

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<std::string> hash_teacher_password(const std::string& password) {
  if (!sodium_ready()) return std::nullopt;
  char hash[crypto_pwhash_STRBYTES];
  // Interactive limits: a sign-in costs about a tenth of a second and 64 MiB.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(hash);
}

bool teacher_password_hash_valid(const std::string& hash) {
  if (!sodium_ready() || hash.rfind("$argon2id$", 0) != 0 || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // -1: not a hash libsodium can read; 0 or 1 (made with other limits) are hashes.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

bool teacher_password_matches(const std::string& hash, const std::string& password) {
  if (!sodium_ready() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace serve
