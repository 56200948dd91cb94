// The pieces of a sign-in with the school's accounts (OpenID Connect,
// authorization code with PKCE) that need no network: the provider's
// discovery document read, the PKCE challenge of a verifier, and the
// claims of an ID token checked. Each refusal says what was wrong, for
// the page and the log.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "serve/oidc_settings.h"

namespace serve {

// How far the provider's clock may be from ours.
constexpr std::int64_t oidc_clock_leeway_seconds = 60;
// How long a learner may take at the provider before coming back.
constexpr std::int64_t oidc_login_lifetime_seconds = 600;

// What the provider's discovery document says of its endpoints.
struct OidcEndpoints {
  std::string authorization, token, jwks;
  bool secret_in_body = false;  // the provider takes the secret only in the form (client_secret_post)
};

// The endpoints of the discovery document `text` of the provider
// `issuer`; nothing, with why, when it is not one (not JSON, another
// issuer, an endpoint missing or not https://, no code flow, no S256 PKCE,
// no way to send a client secret).
std::optional<OidcEndpoints> read_discovery(const std::string& text, const std::string& issuer, std::string& error);

// The PKCE challenge of `verifier`: base64url of its SHA-256 (S256).
std::string pkce_challenge(const std::string& verifier);

// The learner's name in the records for `subject` at `issuer`: the same on
// every server, and only hex digits, whatever the provider sends.
std::string oidc_learner_name(const std::string& issuer, const std::string& subject);

struct OidcIdentity {
  std::string subject;
  std::string learner;     // oidc_learner_name of issuer and subject
  std::string shown_name;  // `name`, else `preferred_username`, when it reads as a learner's name; else empty
};

// Checks the claims of an ID token whose signature is the provider's, for
// the sign-in whose nonce is `nonce`, at `now` (seconds since 1970).
std::optional<OidcIdentity> check_id_token_claims(const nlohmann::json& claims, const OidcSettings& settings,
                                                  const std::string& nonce, std::int64_t now, std::string& refusal);

}  // namespace serve
