// The parts of an http:// or https:// address that a client connects to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace serve {

struct WebAddress {
  bool tls = true;
  std::string host;    // a name or an address; an IPv6 one without its brackets
  std::string port;    // "443" or "80" when the address names none
  std::string target;  // the path and query, "/" at least
  // The "scheme://host[:port]" it belongs to.
  std::string origin() const;
};

// The address of `text`: https://, or http:// to a loopback host only
// (localhost, 127.0.0.1, [::1]), which never leaves the machine. Nothing for
// anything else (other schemes, user names, fragments, controls, spaces,
// more than 2000 characters).
std::optional<WebAddress> web_address(std::string_view text);

}  // namespace serve
