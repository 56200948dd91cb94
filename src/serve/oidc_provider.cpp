#include "serve/oidc_provider.h"

#include <openssl/evp.h>

#include "records/percent_encoding.h"
#include "serve/jwt.h"
#include "serve/web_client.h"

namespace serve {

namespace {

constexpr std::chrono::hours endpoints_kept_for{1};
// A provider that failed is asked again no sooner than this.
constexpr std::chrono::seconds fewest_between_fetches{5};

std::string base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string status_or_error(const WebAnswer& answer) {
  return answer.status ? "status " + std::to_string(answer.status) : answer.error;
}

}  // namespace

std::optional<OidcEndpoints> OidcProvider::endpoints(std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  if (endpoints_ && now - fetched_ < endpoints_kept_for) return endpoints_;
  if (!endpoints_ && fetched_ != Clock::time_point{} && now - fetched_ < fewest_between_fetches) {
    error = "the school's sign-in cannot be reached just now";
    return std::nullopt;
  }
  std::string issuer = settings_.issuer;
  if (!issuer.empty() && issuer.back() == '/') issuer.pop_back();
  const std::string url = issuer + "/.well-known/openid-configuration";
  const auto address = web_address(url);
  if (!address) {
    error = "the provider's discovery address is not usable: " + url.substr(0, 200);
    return std::nullopt;
  }
  WebRequest request;
  request.address = *address;
  request.headers = {{"Accept", "application/json"}};
  const WebAnswer answer = fetch(request);
  fetched_ = now;
  if (answer.status != 200) {
    error = "the provider's discovery document could not be fetched from " + url + ": " + status_or_error(answer);
    // A provider down for a while keeps the endpoints it gave before.
    if (endpoints_) return endpoints_;
    return std::nullopt;
  }
  auto read = read_discovery(answer.body, settings_.issuer, error);
  if (!read) return endpoints_;
  endpoints_ = std::move(read);
  return endpoints_;
}

std::optional<std::string> OidcProvider::redeem(const OidcEndpoints& endpoints, const std::string& code,
                                                const std::string& verifier, const std::string& redirect_uri,
                                                std::string& error) {
  using records::percent_encoded;
  WebRequest request;
  request.method = "POST";
  request.address = *web_address(endpoints.token);  // read_discovery checked it
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = "grant_type=authorization_code&code=" + percent_encoded(code) +
                 "&redirect_uri=" + percent_encoded(redirect_uri) + "&code_verifier=" + percent_encoded(verifier);
  if (endpoints.secret_in_body) {
    request.body +=
        "&client_id=" + percent_encoded(settings_.client_id) + "&client_secret=" + percent_encoded(settings_.secret);
  } else {
    // HTTP Basic of the form-encoded id and secret (RFC 6749, 2.3.1).
    request.headers.emplace_back("Authorization", "Basic " + base64(percent_encoded(settings_.client_id) + ":" +
                                                                    percent_encoded(settings_.secret)));
  }
  const WebAnswer answer = fetch(request);
  const auto body = nlohmann::json::parse(answer.body, nullptr, false);
  const bool object = !body.is_discarded() && body.is_object();
  if (answer.status != 200) {
    std::string said;
    if (object && body.contains("error") && body["error"].is_string())
      said = " (" + body["error"].get<std::string>().substr(0, 100) + ")";
    error = "the provider did not take the sign-in's code: " + status_or_error(answer) + said;
    return std::nullopt;
  }
  if (!object || !body.contains("id_token") || !body["id_token"].is_string()) {
    error = "the provider's answer holds no ID token";
    return std::nullopt;
  }
  return body["id_token"].get<std::string>();
}

std::optional<OidcIdentity> OidcProvider::verify(const OidcEndpoints& endpoints, const std::string& id_token,
                                                 const std::string& nonce, std::int64_t now, std::string& refusal) {
  const auto token = read_jwt(id_token, refusal);
  if (!token) return std::nullopt;
  const std::string kid = token->header.contains("kid") && token->header["kid"].is_string()
                              ? token->header["kid"].get<std::string>()
                              : std::string();
  const auto key = keys_.key(endpoints.jwks, kid, refusal);
  if (!key || !signature_valid(*token, *key, refusal)) return std::nullopt;
  return check_id_token_claims(token->claims, settings_, nonce, now, refusal);
}

}  // namespace serve
