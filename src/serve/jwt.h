// JSON Web Tokens signed with RS256, the one algorithm LTI 1.3 uses: read
// and checked against a platform's JSON Web Key, or made and signed with
// the tool's own key. The signatures are OpenSSL's; this code only splits
// and joins the three parts and turns keys to and from their JSON form.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace serve {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The largest token read: an id_token with a platform's many claims is a
// few kilobytes.
constexpr std::size_t longest_token = 32 * 1024;

std::string base64url_encode(std::string_view bytes);
// Nothing when `text` is not base64url without padding.
std::optional<std::string> base64url_decode(std::string_view text);

struct Jwt {
  nlohmann::json header, claims;  // both objects
  std::string signed_part;        // "header.claims" as received
  std::string signature;          // the signature's bytes
};

// The three parts of a compact token, decoded; nothing, with why, when it
// is not one (too long, not three base64url parts, not JSON objects).
std::optional<Jwt> read_jwt(std::string_view token, std::string& error);

// Whether the token's RS256 signature is one of `jwk`'s (an RSA key of
// 2048 bits or more); `error` says why not.
bool signature_valid(const Jwt& token, const nlohmann::json& jwk, std::string& error);

// The token of `claims`, signed RS256 with `key`, its header naming `kid`.
std::optional<std::string> signed_jwt(const nlohmann::json& claims, EVP_PKEY* key, const std::string& kid);

// The public JWK of an RSA key ("kty", "n", "e", and "kid", "alg", "use").
nlohmann::json public_jwk(EVP_PKEY* key, const std::string& kid);
// The RFC 7638 thumbprint of an RSA key's public JWK, base64url: its kid.
std::string jwk_thumbprint(EVP_PKEY* key);

}  // namespace serve
