#include "serve/oidc_token.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

#include "serve/jwt.h"
#include "serve/learners.h"
#include "serve/typed_names.h"
#include "serve/web_address.h"

namespace serve {

namespace {

using nlohmann::json;

std::string text_of(const json& object, const char* name) {
  if (!object.contains(name) || !object[name].is_string()) return {};
  return object[name].get<std::string>();
}

std::optional<std::int64_t> time_of(const json& claims, const char* name) {
  if (!claims.contains(name) || !claims[name].is_number()) return std::nullopt;
  return static_cast<std::int64_t>(claims[name].get<double>());
}

// Whether the list `name` of the document holds `value`; an absent list
// holds what the standard says it holds by default.
bool offers(const json& document, const char* name, const std::string& value, bool when_absent) {
  if (!document.contains(name)) return when_absent;
  const json& list = document[name];
  return list.is_array() && std::any_of(list.begin(), list.end(), [&](const json& v) { return v == value; });
}

bool audience_ok(const json& claims, const std::string& client_id, std::string& refusal) {
  const std::string azp = text_of(claims, "azp");
  if (claims.contains("azp") && azp != client_id) {
    refusal = "the sign-in was given to another party (azp)";
    return false;
  }
  bool ours = false;
  if (claims.contains("aud") && claims["aud"].is_string()) {
    ours = claims["aud"] == client_id;
  } else if (claims.contains("aud") && claims["aud"].is_array()) {
    const json& list = claims["aud"];
    ours = std::any_of(list.begin(), list.end(), [&](const json& a) { return a == client_id; });
    if (ours && list.size() > 1 && azp.empty()) {
      refusal = "the sign-in has several audiences and no authorized party (azp)";
      return false;
    }
  }
  if (!ours) refusal = "the sign-in is not for this server (aud)";
  return ours;
}

// The provider's name for the learner, when it reads as a typed name would.
std::string shown_name_of(const json& claims) {
  for (const char* claim : {"name", "preferred_username"}) {
    std::string ignored;
    const auto name = learner_name(text_of(claims, claim), ignored);
    if (name && name_problem(*name).empty()) return *name;
  }
  return {};
}

}  // namespace

std::optional<OidcEndpoints> read_discovery(const std::string& text, const std::string& issuer, std::string& error) {
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    error = "the provider's discovery document is not a JSON object";
    return std::nullopt;
  }
  if (text_of(document, "issuer") != issuer) {
    error =
        "the provider's discovery document names another issuer (" + text_of(document, "issuer").substr(0, 200) + ")";
    return std::nullopt;
  }
  OidcEndpoints endpoints{text_of(document, "authorization_endpoint"), text_of(document, "token_endpoint"),
                          text_of(document, "jwks_uri")};
  for (const auto& [name, url] : {std::pair{"authorization_endpoint", endpoints.authorization},
                                  std::pair{"token_endpoint", endpoints.token}, std::pair{"jwks_uri", endpoints.jwks}})
    if (!web_address(url) || url.find('#') != std::string::npos) {
      error = std::string("the provider's ") + name + " is missing or not an https:// address";
      return std::nullopt;
    }
  if (!offers(document, "response_types_supported", "code", false)) {
    error = "the provider does not offer the authorization code flow";
    return std::nullopt;
  }
  // Providers that do not list their PKCE methods mostly take S256; one
  // that lists them without it would let the code go unprotected.
  if (!offers(document, "code_challenge_methods_supported", "S256", true)) {
    error = "the provider does not offer PKCE with S256";
    return std::nullopt;
  }
  if (!offers(document, "id_token_signing_alg_values_supported", "RS256", true)) {
    error = "the provider does not sign ID tokens with RS256";
    return std::nullopt;
  }
  const char* methods = "token_endpoint_auth_methods_supported";
  if (!offers(document, methods, "client_secret_basic", true)) {
    if (!offers(document, methods, "client_secret_post", false)) {
      error = "the provider takes no client secret (client_secret_basic or client_secret_post)";
      return std::nullopt;
    }
    endpoints.secret_in_body = true;
  }
  return endpoints;
}

std::string pkce_challenge(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string oidc_learner_name(const std::string& issuer, const std::string& subject) {
  const std::string both = issuer + '\n' + subject;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(both.data()), both.size(), digest);
  std::string name = "oidc-";
  char hex[3];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    name += hex;
  }
  return name;
}

std::optional<OidcIdentity> check_id_token_claims(const json& claims, const OidcSettings& settings,
                                                  const std::string& nonce, std::int64_t now, std::string& refusal) {
  if (text_of(claims, "iss") != settings.issuer) {
    refusal = "the sign-in is from another issuer (iss)";
    return std::nullopt;
  }
  if (!audience_ok(claims, settings.client_id, refusal)) return std::nullopt;
  const auto expires = time_of(claims, "exp");
  const auto issued = time_of(claims, "iat");
  if (!expires || !issued) {
    refusal = "the sign-in has no time of issue or expiry (iat, exp)";
    return std::nullopt;
  }
  if (*expires + oidc_clock_leeway_seconds < now) {
    refusal = "the sign-in has expired (exp)";
    return std::nullopt;
  }
  if (*issued > now + oidc_clock_leeway_seconds) {
    refusal = "the sign-in was issued in the future (iat)";
    return std::nullopt;
  }
  if (nonce.empty() || text_of(claims, "nonce") != nonce) {
    refusal = "the sign-in does not answer this server's request (nonce)";
    return std::nullopt;
  }
  OidcIdentity identity;
  identity.subject = text_of(claims, "sub");
  if (identity.subject.empty() || identity.subject.size() > 255) {
    refusal = "the sign-in names no user (sub)";
    return std::nullopt;
  }
  identity.learner = oidc_learner_name(settings.issuer, identity.subject);
  identity.shown_name = shown_name_of(claims);
  return identity;
}

}  // namespace serve
