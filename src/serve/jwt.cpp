#include "serve/jwt.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <vector>

namespace serve {

namespace {

constexpr int fewest_rsa_bits = 2048;

struct BnDeleter {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BnDeleter>;

struct MdContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

std::string bytes_of(const BIGNUM* n) {
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(n)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}

// An RSA public key from a JWK's "n" and "e"; null, with why, otherwise.
Pkey rsa_key_of(const nlohmann::json& jwk, std::string& error) {
  if (!jwk.is_object() || jwk.value("kty", "") != "RSA" || !jwk.contains("n") || !jwk["n"].is_string() ||
      !jwk.contains("e") || !jwk["e"].is_string()) {
    error = "the platform's key is not an RSA key";
    return nullptr;
  }
  if (jwk.contains("alg") && jwk["alg"] != "RS256") {
    error = "the platform's key is not for RS256";
    return nullptr;
  }
  const auto n = base64url_decode(jwk["n"].get<std::string>());
  const auto e = base64url_decode(jwk["e"].get<std::string>());
  if (!n || !e || n->empty() || e->empty() || e->size() > 8) {
    error = "the platform's key is malformed";
    return nullptr;
  }
  Bignum modulus(BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr));
  Bignum exponent(BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), static_cast<int>(e->size()), nullptr));
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!modulus || !exponent || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get())) {
    error = "out of memory";
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    error = "the platform's key is not a usable RSA key";
    return nullptr;
  }
  Pkey result(key);
  if (EVP_PKEY_get_bits(key) < fewest_rsa_bits) {
    error = "the platform's key is shorter than 2048 bits";
    return nullptr;
  }
  return result;
}

std::optional<nlohmann::json> json_object(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (c == '+' || c == '/' || c == '=')
      return std::nullopt;  // only the URL alphabet, unpadded
  }
  const std::size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  std::string bytes(standard.size() / 4 * 3, '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(standard.data()), static_cast<int>(standard.size()));
  if (length < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

std::optional<Jwt> read_jwt(std::string_view token, std::string& error) {
  error = "the token is not a signed JSON Web Token";
  if (token.size() > longest_token) {
    error = "the token is longer than " + std::to_string(longest_token / 1024) + " KiB";
    return std::nullopt;
  }
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  const auto header = json_object(base64url_decode(token.substr(0, first)));
  const auto claims = json_object(base64url_decode(token.substr(first + 1, second - first - 1)));
  const auto signature = base64url_decode(token.substr(second + 1));
  if (!header || !claims || !signature || signature->empty()) return std::nullopt;
  error.clear();
  return Jwt{*header, *claims, std::string(token.substr(0, second)), *signature};
}

bool signature_valid(const Jwt& token, const nlohmann::json& jwk, std::string& error) {
  if (token.header.value("alg", "") != "RS256") {
    error = "the token is not signed with RS256";
    return false;
  }
  const Pkey key = rsa_key_of(jwk, error);
  if (!key) return false;
  MdContext context(EVP_MD_CTX_new());
  const auto* signature = reinterpret_cast<const unsigned char*>(token.signature.data());
  const auto* data = reinterpret_cast<const unsigned char*>(token.signed_part.data());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestVerify(context.get(), signature, token.signature.size(), data, token.signed_part.size()) != 1) {
    error = "the token's signature is not the platform's";
    return false;
  }
  return true;
}

std::optional<std::string> signed_jwt(const nlohmann::json& claims, EVP_PKEY* key, const std::string& kid) {
  const nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid}};
  const std::string signed_part = base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
  MdContext context(EVP_MD_CTX_new());
  std::size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(signed_part.data());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, data, signed_part.size()) != 1)
    return std::nullopt;
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                     signed_part.size()) != 1)
    return std::nullopt;
  signature.resize(length);
  return signed_part + "." + base64url_encode(signature);
}

nlohmann::json public_jwk(EVP_PKEY* key, const std::string& kid) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
  const Bignum modulus(n), exponent(e);
  if (!modulus || !exponent) return nlohmann::json::object();
  return {{"kty", "RSA"},
          {"alg", "RS256"},
          {"use", "sig"},
          {"kid", kid},
          {"n", base64url_encode(bytes_of(modulus.get()))},
          {"e", base64url_encode(bytes_of(exponent.get()))}};
}

std::string jwk_thumbprint(EVP_PKEY* key) {
  const nlohmann::json jwk = public_jwk(key, "");
  // The required members in lexical order, no blanks (RFC 7638).
  const std::string canonical =
      "{\"e\":\"" + jwk.value("e", "") + "\",\"kty\":\"RSA\",\"n\":\"" + jwk.value("n", "") + "\"}";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), digest);
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace serve
