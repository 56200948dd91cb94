// The pieces of a request the server reads from outside: form fields,
// cookies, and the Host and Origin it was sent with. Each takes any bytes
// and never reads past them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace serve {

// One field of an application/x-www-form-urlencoded body or query, decoded;
// empty when absent.
std::string form_field(std::string_view body, std::string_view field);

// The value of the cookie `name` in a Cookie header, empty when none.
std::string cookie_in_header(std::string_view header, std::string_view name);

// The "host[:port]" of an origin such as "https://host:port"; empty when
// it has no scheme.
std::string_view authority_of(std::string_view origin);

// The host of a "host[:port]" or "[v6]:port" authority, lower-cased.
std::string host_of(std::string_view authority);

// Whether a Host header names this server: an address literal (no DNS
// name, so no name an attacker's DNS could point here), localhost, or one
// of `names` (the names given on the command line, compared without
// their ports). A page at a name that merely resolves to this server is
// refused, so a rebound DNS name cannot reach it.
bool host_allowed(std::string_view host, const std::vector<std::string>& names);

}  // namespace serve
