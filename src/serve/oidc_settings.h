// How this server signs learners in with the school's accounts (OpenID
// Connect): the provider, this server's client there, and the client's
// secret, read from a file only its owner may read.
#pragma once

#include <optional>
#include <string>

#include "serve/options.h"

namespace serve {

struct OidcSettings {
  std::string issuer;     // exactly as the provider names itself
  std::string client_id;  // this server's client at the provider
  std::string secret;     // the client's secret: never logged, never shown
  std::string name;       // the provider's name for the sign-in button
};

// The client's secret in `file`: its first line, without blanks around it.
// Nothing, with why, when the file is a symbolic link, not a small regular
// file, may be read or written by others, or holds no secret.
std::optional<std::string> read_client_secret(const std::string& file, std::string& error);

// The settings of the --oidc-* options; nothing, with why, when they cannot
// be used (an issuer that is not https:// or a loopback http:// address, an
// unreadable secret).
std::optional<OidcSettings> oidc_settings(const Options& options, std::string& error);

}  // namespace serve
