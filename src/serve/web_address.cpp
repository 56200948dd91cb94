#include "serve/web_address.h"

#include <algorithm>

namespace serve {

namespace {

constexpr std::size_t longest_address = 2000;

bool loopback(const std::string& host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

}  // namespace

std::string WebAddress::origin() const {
  const bool usual = port == (tls ? "443" : "80");
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(tls ? "https://" : "http://") + shown + (usual ? "" : ":" + port);
}

std::optional<WebAddress> web_address(std::string_view text) {
  if (text.size() > longest_address ||
      std::any_of(text.begin(), text.end(), [](char c) { return c <= ' ' || c == 0x7F || c == '#'; }))
    return std::nullopt;
  WebAddress address;
  if (text.rfind("https://", 0) == 0) {
    text.remove_prefix(8);
  } else if (text.rfind("http://", 0) == 0) {
    address.tls = false;
    text.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  const auto end = text.find_first_of("/?");
  std::string_view authority = text.substr(0, end);
  address.target = end == std::string_view::npos ? "/" : std::string(text.substr(end));
  if (address.target.front() == '?') address.target.insert(0, "/");
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view port;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.host = std::string(authority.substr(1, close - 1));
    const auto rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const auto colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  std::transform(address.host.begin(), address.host.end(), address.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (address.host.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  address.port = port.empty() ? (address.tls ? "443" : "80") : std::string(port);
  if (!address.tls && !loopback(address.host)) return std::nullopt;
  return address;
}

}  // namespace serve
