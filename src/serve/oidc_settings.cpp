#include "serve/oidc_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serve/web_address.h"

namespace serve {

namespace {

constexpr long largest_secret_file = 4096;
constexpr std::size_t longest_client_id = 255;

std::string mode_text(mode_t mode) {
  return std::to_string((mode >> 6) & 7) + std::to_string((mode >> 3) & 7) + std::to_string(mode & 7);
}

}  // namespace

std::optional<std::string> read_client_secret(const std::string& file, std::string& error) {
  error.clear();
  const std::string named = "the OpenID Connect client secret file " + file;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + named + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat about {};
  std::string text;
  if (::fstat(fd, &about) != 0) {
    error = "cannot read " + named + ": " + std::strerror(errno);
  } else if (!S_ISREG(about.st_mode) || about.st_size > largest_secret_file) {
    error = named + " is not a small regular file";
  } else if ((about.st_mode & 077) != 0) {
    error = named + " may be read or written by others (mode " + mode_text(about.st_mode & 0777) +
            "): make it 0600 (chmod 600 " + file + ")";
  } else {
    text.resize(static_cast<std::size_t>(about.st_size));
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      error = "cannot read " + named + ": " + std::strerror(errno);
  }
  ::close(fd);
  if (!error.empty()) return std::nullopt;
  text = text.substr(0, text.find('\n'));
  const auto first = text.find_first_not_of(" \t\r");
  const auto last = text.find_last_not_of(" \t\r");
  const std::string secret = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  for (const char c : secret)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      error = named + " holds a control character";
      return std::nullopt;
    }
  if (secret.empty()) {
    error = named + " holds no secret";
    return std::nullopt;
  }
  return secret;
}

std::optional<OidcSettings> oidc_settings(const Options& options, std::string& error) {
  OidcSettings settings;
  settings.issuer = options.oidc_issuer;
  const auto address = web_address(settings.issuer);
  if (!address || settings.issuer.find('?') != std::string::npos) {
    error =
        "--oidc-issuer must be an https:// address (http:// only to this machine) without a query: " + settings.issuer;
    return std::nullopt;
  }
  settings.client_id = options.oidc_client_id;
  if (settings.client_id.size() > longest_client_id) {
    error = "--oidc-client-id is longer than " + std::to_string(longest_client_id) + " characters";
    return std::nullopt;
  }
  if (!options.oidc_redirect_uri.empty() && !web_address(options.oidc_redirect_uri)) {
    error =
        "--oidc-redirect-uri must be an https:// address (http:// only to this machine): " + options.oidc_redirect_uri;
    return std::nullopt;
  }
  const auto secret = read_client_secret(options.oidc_secret_file, error);
  if (!secret) return std::nullopt;
  settings.secret = *secret;
  settings.name = options.oidc_name.empty() ? address->host : options.oidc_name;
  return settings;
}

}  // namespace serve
