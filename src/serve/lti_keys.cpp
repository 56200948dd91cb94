#include "serve/lti_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstring>

namespace serve {

namespace {

constexpr int new_key_bits = 2048;
constexpr long largest_key_file = 64 * 1024;

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

std::string system_error(const std::filesystem::path& file, const char* what) {
  return "cannot " + std::string(what) + " the LTI key file " + file.string() + ": " + std::strerror(errno);
}

// The key in `file`: nothing with `error` set when it cannot be used, and
// nothing with `error` empty when there is no such file.
std::optional<ToolKey> read_key(const std::filesystem::path& file, std::string& error) {
  error.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) error = system_error(file, "open");
    return std::nullopt;
  }
  struct stat about {};
  std::string pem;
  if (::fstat(fd, &about) != 0) {
    error = system_error(file, "read");
  } else if (!S_ISREG(about.st_mode) || about.st_size > largest_key_file) {
    error = "the LTI key file " + file.string() + " is not a small regular file";
  } else if ((about.st_mode & 077) != 0) {
    error = "the LTI key file " + file.string() + " may be read or written by others (mode " +
            std::to_string((about.st_mode >> 6) & 7) + std::to_string((about.st_mode >> 3) & 7) +
            std::to_string(about.st_mode & 7) + "): make it 0600 (chmod 600 " + file.string() + ")";
  } else {
    pem.resize(static_cast<std::size_t>(about.st_size));
    if (::read(fd, pem.data(), pem.size()) != static_cast<ssize_t>(pem.size())) error = system_error(file, "read");
  }
  ::close(fd);
  if (!error.empty()) return std::nullopt;
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key.get()) < new_key_bits) {
    error = "the LTI key file " + file.string() + " holds no RSA private key of 2048 bits or more";
    return std::nullopt;
  }
  std::string kid = jwk_thumbprint(key.get());
  return ToolKey{std::move(key), std::move(kid)};
}

// A new key in a new file of mode 0600; never over a file that is there.
std::optional<ToolKey> make_key(const std::filesystem::path& file, std::string& error) {
  Pkey key(EVP_RSA_gen(new_key_bits));
  Bio bio(BIO_new(BIO_s_mem()));
  if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    error = "cannot make an LTI key";
    return std::nullopt;
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = system_error(file, "create");
    return std::nullopt;
  }
  const bool written = ::write(fd, data, static_cast<std::size_t>(length)) == length && ::fsync(fd) == 0;
  if (!written) error = system_error(file, "write");
  ::close(fd);
  if (!written) {
    ::unlink(file.c_str());
    return std::nullopt;
  }
  std::string kid = jwk_thumbprint(key.get());
  return ToolKey{std::move(key), std::move(kid)};
}

}  // namespace

std::optional<ToolKeys> ToolKeys::open(const std::filesystem::path& file, std::string& error) {
  ToolKeys keys;
  auto current = read_key(file, error);
  if (!current && error.empty()) current = make_key(file, error);
  if (!current) return std::nullopt;
  keys.current_ = std::move(*current);
  keys.previous_ = read_key(file.string() + ".old", error);
  if (!error.empty()) return std::nullopt;
  return keys;
}

std::optional<std::string> ToolKeys::sign(const nlohmann::json& claims) const {
  return signed_jwt(claims, current_.key.get(), current_.kid);
}

nlohmann::json ToolKeys::jwks() const {
  nlohmann::json keys = nlohmann::json::array({public_jwk(current_.key.get(), current_.kid)});
  if (previous_ && previous_->kid != current_.kid) keys.push_back(public_jwk(previous_->key.get(), previous_->kid));
  return {{"keys", keys}};
}

}  // namespace serve
