// The learning platforms this tool is registered with (LTI 1.3), from the
// file of --lti-config:
//
//   {"tool_url": "https://class.example.org",
//    "key_file": "/var/lib/wardround-serve/lti-key.pem",
//    "platforms": [{"issuer": "https://moodle.example.org", "client_id": "4Xh1...",
//                   "deployment_ids": ["1"],
//                   "auth_login_url": "https://moodle.example.org/mod/lti/auth.php",
//                   "jwks_url": "https://moodle.example.org/mod/lti/certs.php",
//                   "token_url": "https://moodle.example.org/mod/lti/token.php",
//                   "page_origins": []}]}
//
// The file is read whole and checked at start: a mistake stops the server
// with the reason, never a platform half-registered.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "serve/web_address.h"

namespace serve {

struct LtiPlatform {
  std::string issuer, client_id;
  std::vector<std::string> deployment_ids;
  std::string auth_login_url, jwks_url, token_url;
  // Origins of the platform's pages that may show the tool in a frame
  // besides the issuer's and the login's ("page_origins", e.g. Canvas's
  // https://school.instructure.com).
  std::vector<std::string> page_origins;
  // The audience of the tool's token request: the token URL, unless the
  // platform names another ("token_audience"; Brightspace's is
  // https://api.brightspace.com/auth/token).
  std::string token_audience;
  bool deployment_known(const std::string& id) const;
};

struct LtiConfig {
  std::string tool_url;  // this server as the platforms and browsers reach it, without a final /
  std::filesystem::path key_file;
  std::vector<LtiPlatform> platforms;

  // The platform of `issuer` and `client_id`; with `client_id` empty, the
  // only one of that issuer. Null when there is none (or several).
  const LtiPlatform* platform(const std::string& issuer, const std::string& client_id) const;
};

// The configuration of `file`; `data` is where the key file is kept when
// the file names none. Nothing, with why, for a file that cannot be read,
// is larger than 1 MiB, is not this shape, names a member not listed
// above, or an address that is not https:// (http:// only to this machine).
std::optional<LtiConfig> read_lti_config(const std::filesystem::path& file, const std::filesystem::path& data,
                                         std::string& error);
// The same from the file's text.
std::optional<LtiConfig> parse_lti_config(const std::string& text, const std::filesystem::path& data,
                                          std::string& error);

}  // namespace serve
