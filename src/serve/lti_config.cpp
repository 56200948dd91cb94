#include "serve/lti_config.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

namespace serve {

namespace {

using nlohmann::json;

constexpr std::uintmax_t largest_file = 1024 * 1024;
constexpr std::size_t most_platforms = 500;
constexpr std::size_t most_deployments = 1000;
constexpr std::size_t longest_text = 2000;

// A text member of `object` within the bounds, or nothing with why.
std::optional<std::string> text_member(const json& object, const char* name, const std::string& where,
                                       std::string& error, bool required = true) {
  if (!object.contains(name)) {
    if (required) error = where + " has no \"" + name + "\"";
    return required ? std::nullopt : std::optional<std::string>("");
  }
  const json& value = object[name];
  if (!value.is_string() || value.get<std::string>().empty() || value.get<std::string>().size() > longest_text) {
    error = where + ": \"" + name + "\" must be a text of 1 to 2000 characters";
    return std::nullopt;
  }
  const std::string text = value.get<std::string>();
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    error = where + ": \"" + name + "\" holds a control character";
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> address_member(const json& object, const char* name, const std::string& where,
                                          std::string& error) {
  auto text = text_member(object, name, where, error);
  if (text && !web_address(*text)) {
    error = where + ": \"" + name + "\" must be an https:// address (http:// only to localhost), not " + *text;
    return std::nullopt;
  }
  return text;
}

bool only_members(const json& object, const std::set<std::string>& known, const std::string& where,
                  std::string& error) {
  for (const auto& [name, value] : object.items())
    if (!known.count(name)) {
      error = where + " has an unknown member \"" + name + "\"";
      return false;
    }
  return true;
}

std::optional<LtiPlatform> read_platform(const json& entry, const std::string& where, std::string& error) {
  if (!entry.is_object()) {
    error = where + " is not an object";
    return std::nullopt;
  }
  if (!only_members(entry,
                    {"issuer", "client_id", "deployment_ids", "auth_login_url", "jwks_url", "token_url",
                     "token_audience", "page_origins", "name"},
                    where, error))
    return std::nullopt;
  LtiPlatform platform;
  const auto issuer = text_member(entry, "issuer", where, error);
  const auto client_id = issuer ? text_member(entry, "client_id", where, error) : std::nullopt;
  const auto login = client_id ? address_member(entry, "auth_login_url", where, error) : std::nullopt;
  const auto jwks = login ? address_member(entry, "jwks_url", where, error) : std::nullopt;
  const auto token = jwks ? address_member(entry, "token_url", where, error) : std::nullopt;
  const auto audience = token ? text_member(entry, "token_audience", where, error, false) : std::nullopt;
  if (!audience || (entry.contains("name") && !text_member(entry, "name", where, error))) return std::nullopt;
  platform.token_audience = audience->empty() ? *token : *audience;
  platform.issuer = *issuer;
  platform.client_id = *client_id;
  platform.auth_login_url = *login;
  platform.jwks_url = *jwks;
  platform.token_url = *token;
  const json& ids = entry.contains("deployment_ids") ? entry["deployment_ids"] : json();
  if (!ids.is_array() || ids.empty() || ids.size() > most_deployments) {
    error = where + ": \"deployment_ids\" must be a list of 1 to 1000 deployment ids";
    return std::nullopt;
  }
  for (const json& id : ids) {
    if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > 255) {
      error = where + ": each deployment id must be a text of 1 to 255 characters";
      return std::nullopt;
    }
    platform.deployment_ids.push_back(id.get<std::string>());
  }
  for (const std::string* url : {&platform.issuer, &platform.auth_login_url})
    if (const auto address = web_address(*url)) platform.page_origins.push_back(address->origin());
  const json& origins = entry.contains("page_origins") ? entry["page_origins"] : json::array();
  if (!origins.is_array() || origins.size() > 20) {
    error = where + ": \"page_origins\" must be a list of at most 20 origins";
    return std::nullopt;
  }
  for (const json& origin : origins) {
    const auto address = origin.is_string() ? web_address(origin.get<std::string>()) : std::nullopt;
    if (!address || address->target != "/" || address->origin() != origin.get<std::string>()) {
      error = where + ": each of \"page_origins\" must be an origin such as https://school.example.org";
      return std::nullopt;
    }
    platform.page_origins.push_back(address->origin());
  }
  return platform;
}

}  // namespace

bool LtiPlatform::deployment_known(const std::string& id) const {
  return std::find(deployment_ids.begin(), deployment_ids.end(), id) != deployment_ids.end();
}

const LtiPlatform* LtiConfig::platform(const std::string& issuer, const std::string& client_id) const {
  const LtiPlatform* found = nullptr;
  for (const LtiPlatform& p : platforms) {
    if (p.issuer != issuer || (!client_id.empty() && p.client_id != client_id)) continue;
    if (found) return nullptr;  // an issuer of several registrations must say which
    found = &p;
  }
  return found;
}

std::optional<LtiConfig> parse_lti_config(const std::string& text, const std::filesystem::path& data,
                                          std::string& error) {
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "the LTI configuration is not a JSON object";
    return std::nullopt;
  }
  if (!only_members(root, {"tool_url", "key_file", "platforms"}, "the LTI configuration", error)) return std::nullopt;
  LtiConfig config;
  const auto tool = address_member(root, "tool_url", "the LTI configuration", error);
  const auto key = tool ? text_member(root, "key_file", "the LTI configuration", error, false) : std::nullopt;
  if (!key) return std::nullopt;
  const auto tool_address = web_address(*tool);
  if (tool_address->target != "/" || tool->find('?') != std::string::npos) {
    error = "the LTI configuration: \"tool_url\" is the server's own address, without a path";
    return std::nullopt;
  }
  config.tool_url = tool_address->origin();
  config.key_file = key->empty() ? data / "lti-key.pem" : std::filesystem::path(*key);
  const json& list = root.contains("platforms") ? root["platforms"] : json();
  if (!list.is_array() || list.empty() || list.size() > most_platforms) {
    error = "the LTI configuration: \"platforms\" must be a list of 1 to 500 platforms";
    return std::nullopt;
  }
  std::set<std::pair<std::string, std::string>> seen;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto platform = read_platform(list[i], "platform " + std::to_string(i + 1), error);
    if (!platform) return std::nullopt;
    if (!seen.emplace(platform->issuer, platform->client_id).second) {
      error = "platform " + std::to_string(i + 1) + " repeats the issuer and client_id of an earlier one";
      return std::nullopt;
    }
    config.platforms.push_back(std::move(*platform));
  }
  return config;
}

std::optional<LtiConfig> read_lti_config(const std::filesystem::path& file, const std::filesystem::path& data,
                                         std::string& error) {
  std::error_code failure;
  const auto size = std::filesystem::file_size(file, failure);
  if (failure || size > largest_file) {
    error = "cannot read the LTI configuration " + file.string() + ": " +
            (failure ? failure.message() : "it is larger than 1 MiB");
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    error = "cannot read the LTI configuration " + file.string();
    return std::nullopt;
  }
  auto config = parse_lti_config(text, data, error);
  if (!config) error = file.string() + ": " + error;
  return config;
}

}  // namespace serve
