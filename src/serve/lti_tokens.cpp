#include "serve/lti_tokens.h"

#include <nlohmann/json.hpp>

#include "records/percent_encoding.h"
#include "serve/random_token.h"
#include "serve/web_client.h"

namespace serve {

namespace {

std::string key_of(const LtiPlatform& platform, const std::string& scope) {
  return platform.issuer + '\n' + platform.client_id + '\n' + scope;
}

}  // namespace

std::string PlatformTokens::token(const LtiPlatform& platform, const std::string& scope, std::string& error) {
  using nlohmann::json;
  const auto now = std::chrono::steady_clock::now();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const auto kept = tokens_.find(key_of(platform, scope)); kept != tokens_.end() && kept->second.second > now)
      return kept->second.first;
  }
  const std::int64_t issued =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto assertion = keys_.sign({{"iss", platform.client_id},
                                     {"sub", platform.client_id},
                                     {"aud", platform.token_audience},
                                     {"iat", issued},
                                     {"exp", issued + 300},
                                     {"jti", random_token(16)}});
  const auto address = web_address(platform.token_url);
  if (!address) {
    error = "the platform's token address cannot be used";
    return {};
  }
  WebRequest request;
  request.method = "POST";
  request.address = *address;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = "grant_type=client_credentials&client_assertion_type=" +
                 records::percent_encoded("urn:ietf:params:oauth:client-assertion-type:jwt-bearer") +
                 "&client_assertion=" + records::percent_encoded(assertion.value_or("")) +
                 "&scope=" + records::percent_encoded(scope);
  const WebAnswer answer = fetch(request);
  const json reply = json::parse(answer.body, nullptr, false);
  if (answer.status != 200 || !reply.is_object() || !reply.contains("access_token") ||
      !reply["access_token"].is_string()) {
    error = "the platform gave no access token: " +
            (answer.status ? "status " + std::to_string(answer.status) : answer.error);
    return {};
  }
  const int lifetime =
      reply.contains("expires_in") && reply["expires_in"].is_number_integer() ? reply["expires_in"].get<int>() : 3600;
  const std::string token = reply["access_token"].get<std::string>();
  const std::lock_guard<std::mutex> lock(mutex_);
  tokens_[key_of(platform, scope)] = {token, now + std::chrono::seconds(std::max(0, lifetime - 60))};
  return token;
}

void PlatformTokens::forget(const LtiPlatform& platform, const std::string& scope) {
  const std::lock_guard<std::mutex> lock(mutex_);
  tokens_.erase(key_of(platform, scope));
}

}  // namespace serve
