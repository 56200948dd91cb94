#include "serve/lti_launch.h"

#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "serve/class_groups.h"
#include "serve/jwt.h"
#include "serve/web_address.h"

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

const std::string lis_roles = "http://purl.imsglobal.org/vocab/lis/v2/";

}  // namespace

bool LtiLaunch::teaches() const {
  const auto has = [&](const std::string& role) { return std::find(roles.begin(), roles.end(), role) != roles.end(); };
  // A learner of the course is one here, whatever else the platform calls them.
  if (has(lis_roles + "membership#Learner") || has("Learner") ||
      std::any_of(roles.begin(), roles.end(),
                  [](const std::string& r) { return r.rfind(lis_roles + "membership/Learner#", 0) == 0; }))
    return false;
  for (const char* role : {"membership#Instructor", "membership#Administrator", "institution/person#Administrator",
                           "system/person#Administrator", "system/person#SysAdmin"})
    if (has(lis_roles + role)) return true;
  return has("Instructor") || std::any_of(roles.begin(), roles.end(), [](const std::string& r) {
           return r.rfind(lis_roles + "membership/Instructor#", 0) == 0;
         });
}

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
  if (launch.message_type != "LtiResourceLinkRequest" && launch.message_type != "LtiDeepLinkingRequest") {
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
  if (launch.message_type == "LtiDeepLinkingRequest") {
    const std::string settings_claim = deep_linking_claim + "deep_linking_settings";
    const json settings = claims.contains(settings_claim) ? claims[settings_claim] : json();
    if (!settings.is_object() || text_claim(settings, "deep_link_return_url").empty() ||
        !web_address(text_claim(settings, "deep_link_return_url"))) {
      refusal = "the deep linking request names no address to return to (deep_link_return_url)";
      return std::nullopt;
    }
    const json types = settings.contains("accept_types") ? settings["accept_types"] : json();
    if (!types.is_array() || std::find(types.begin(), types.end(), "ltiResourceLink") == types.end()) {
      refusal = "the platform takes no resource links back (accept_types)";
      return std::nullopt;
    }
    launch.deep_linking =
        DeepLinking{text_claim(settings, "deep_link_return_url"), settings.contains("data") ? settings["data"] : json(),
                    text_claim(settings, "title").substr(0, 200)};
  } else if (!claims.contains(link_claim) || !claims[link_claim].is_object() ||
             text_claim(claims[link_claim], "id").empty()) {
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
    launch.case_set = text_claim(custom, "set").substr(0, 64);
  }
  const std::string context_claim = lti_claim + "context";
  if (claims.contains(context_claim) && claims[context_claim].is_object()) {
    const std::string context = text_claim(claims[context_claim], "id");
    if (!context.empty() && context.size() <= 255) {
      launch.course = launch.issuer + ' ' + launch.deployment_id + ' ' + context;
      launch.course_title = text_claim(claims[context_claim], "title").substr(0, 200);
      if (launch.course_title.empty()) launch.course_title = text_claim(claims[context_claim], "label").substr(0, 200);
    }
  }
  const std::string lis_claim = lti_claim + "lis";
  const auto add_group = [&](const std::string& text) {
    const std::string name = class_group_name(text);
    if (!name.empty() && std::find(launch.groups.begin(), launch.groups.end(), name) == launch.groups.end())
      launch.groups.push_back(name);
  };
  if (claims.contains(lis_claim) && claims[lis_claim].is_object())
    add_group(text_claim(claims[lis_claim], "course_section_sourcedid"));
  if (!launch.course.empty()) add_group(launch.course_title);
  const std::string nrps_claim = "https://purl.imsglobal.org/spec/lti-nrps/claim/namesroleservice";
  if (claims.contains(nrps_claim) && claims[nrps_claim].is_object())
    launch.memberships_url = text_claim(claims[nrps_claim], "context_memberships_url");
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
