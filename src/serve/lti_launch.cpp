#include "serve/lti_launch.h"

#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "serve/jwt.h"

namespace serve {

namespace {

using nlohmann::json;

std::string text_claim(const json& claims, const std::string& name) {
  if (!claims.contains(name) || !claims[name].is_string()) return {};
  return claims[name].get<std::string>();
}

std::optional<std::int64_t> time_claim(const json& claims, const char* name) {
  if (!claims.contains(name) || !claims[name].is_number()) return std::nullopt;
  return static_cast<std::int64_t>(claims[name].get<double>());
}

// A number of a custom parameter: a text of digits (platforms send texts),
// or a number.
std::optional<int> custom_number(const json& custom, const char* name, int lowest) {
  if (!custom.contains(name)) return std::nullopt;
  const json& value = custom[name];
  int n = 0;
  if (value.is_number_integer()) {
    n = value.get<int>();
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (fault != std::errc() || end != text.data() + text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (n < lowest || n > 32767) return std::nullopt;
  return n;
}

bool audience_ok(const json& claims, const std::string& client_id, std::string& refusal) {
  const std::string azp = text_claim(claims, "azp");
  if (claims.contains("azp") && azp != client_id) {
    refusal = "the token was given to another party (azp)";
    return false;
  }
  if (claims.contains("aud") && claims["aud"].is_string()) {
    if (claims["aud"] == client_id) return true;
  } else if (claims.contains("aud") && claims["aud"].is_array()) {
    const json& list = claims["aud"];
    const bool ours = std::any_of(list.begin(), list.end(), [&](const json& a) { return a == client_id; });
    if (ours && list.size() > 1 && azp.empty()) {
      refusal = "the token has several audiences and no authorized party (azp)";
      return false;
    }
    if (ours) return true;
  }
  refusal = "the token is not for this tool (aud)";
  return false;
}

}  // namespace

std::string lti_learner_name(const std::string& issuer, const std::string& subject) {
  const std::string both = issuer + '\n' + subject;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(both.data()), both.size(), digest);
  std::string name = "lti-";
  char hex[3];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    name += hex;
  }
  return name;
}

std::optional<LtiLaunch> check_launch_claims(const json& claims, const LtiPlatform& platform,
                                             const records::LtiLogin& login, std::int64_t now, std::string& refusal) {
  if (text_claim(claims, "iss") != platform.issuer) {
    refusal = "the token is from another issuer (iss)";
    return std::nullopt;
  }
  if (!audience_ok(claims, platform.client_id, refusal)) return std::nullopt;
  const auto expires = time_claim(claims, "exp");
  const auto issued = time_claim(claims, "iat");
  if (!expires || !issued) {
    refusal = "the token has no time of issue or expiry (iat, exp)";
    return std::nullopt;
  }
  if (*expires + lti_clock_leeway_seconds < now) {
    refusal = "the token has expired (exp)";
    return std::nullopt;
  }
  if (*issued > now + lti_clock_leeway_seconds) {
    refusal = "the token was issued in the future (iat)";
    return std::nullopt;
  }
  if (text_claim(claims, "nonce").empty() || text_claim(claims, "nonce") != login.nonce) {
    refusal = "the token does not answer this launch's login (nonce)";
    return std::nullopt;
  }
  LtiLaunch launch;
  launch.message_type = text_claim(claims, lti_claim + "message_type");
  if (launch.message_type != "LtiResourceLinkRequest") {
    refusal = "the platform sent a message this tool does not take (" +
              (launch.message_type.empty() ? std::string("none") : launch.message_type) + ")";
    return std::nullopt;
  }
  if (text_claim(claims, lti_claim + "version") != "1.3.0") {
    refusal = "the launch is not LTI version 1.3.0";
    return std::nullopt;
  }
  launch.deployment_id = text_claim(claims, lti_claim + "deployment_id");
  if (!platform.deployment_known(launch.deployment_id)) {
    refusal = "the deployment is not one registered with this tool (deployment_id)";
    return std::nullopt;
  }
  const std::string link_claim = lti_claim + "resource_link";
  if (!claims.contains(link_claim) || !claims[link_claim].is_object() || text_claim(claims[link_claim], "id").empty()) {
    refusal = "the launch names no resource link";
    return std::nullopt;
  }
  launch.issuer = platform.issuer;
  launch.client_id = platform.client_id;
  launch.subject = text_claim(claims, "sub");
  if (launch.subject.empty() || launch.subject.size() > 255) {
    refusal = "the launch names no user (sub)";
    return std::nullopt;
  }
  launch.learner = lti_learner_name(launch.issuer, launch.subject);
  launch.shown_name = text_claim(claims, "name");
  if (launch.shown_name.empty())
    launch.shown_name = text_claim(claims, "given_name") + " " + text_claim(claims, "family_name");
  const std::string roles_claim = lti_claim + "roles";
  if (claims.contains(roles_claim) && claims[roles_claim].is_array())
    for (const json& role : claims[roles_claim])
      if (role.is_string()) launch.roles.push_back(role.get<std::string>());
  const std::string custom_claim = lti_claim + "custom";
  if (claims.contains(custom_claim) && claims[custom_claim].is_object()) {
    const json& custom = claims[custom_claim];
    const auto case_no = custom_number(custom, "case", 0);
    const auto part_no = custom_number(custom, "part", 1);
    if (case_no && part_no) launch.part = {{*case_no, *part_no}};
  }
  launch.claims = claims;
  return launch;
}

std::optional<LtiLaunch> verify_launch(const std::string& id_token, const std::string& state, const LtiConfig& config,
                                       records::RecordStore& store, JwksCache& keys, std::int64_t now,
                                       std::string& refusal) {
  std::string error;
  const auto login = store.take_lti_login(state, error);
  if (!login) {
    refusal = error.empty() ? "the launch answers no login of this tool (state), or was used already"
                            : "the records database failed: " + error;
    return std::nullopt;
  }
  if (login->created_at + lti_login_lifetime_seconds < now) {
    refusal = "the login took too long to come back (state)";
    return std::nullopt;
  }
  const LtiPlatform* platform = config.platform(login->issuer, login->client_id);
  if (!platform) {
    refusal = "the platform of the login is no longer registered";
    return std::nullopt;
  }
  const auto token = read_jwt(id_token, refusal);
  if (!token) return std::nullopt;
  const std::string kid = token->header.contains("kid") && token->header["kid"].is_string()
                              ? token->header["kid"].get<std::string>()
                              : std::string();
  const auto key = keys.key(platform->jwks_url, kid, refusal);
  if (!key || !signature_valid(*token, *key, refusal)) return std::nullopt;
  return check_launch_claims(token->claims, *platform, *login, now, refusal);
}

}  // namespace serve
