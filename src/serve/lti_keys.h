// The tool's own signing keys (LTI 1.3): made at the first start and kept
// in a PEM file only its owner may read. The tool signs with the current
// key; a previous key, kept beside it after a rotation, is still published
// so that what it signed goes on verifying until it expires.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "serve/jwt.h"

namespace serve {

struct ToolKey {
  Pkey key;
  std::string kid;  // the key's RFC 7638 thumbprint
};

class ToolKeys {
 public:
  // The key of `file`, made (RSA 2048, mode 0600) when there is none, and
  // `file` + ".old" when present. Nothing, with why, when a file cannot be
  // read or written, holds no RSA private key, or is open to anyone but its
  // owner (group or other may read or write it).
  static std::optional<ToolKeys> open(const std::filesystem::path& file, std::string& error);

  // `claims` signed with the current key.
  std::optional<std::string> sign(const nlohmann::json& claims) const;
  // The public keys, as the tool's JWKS URL serves them.
  nlohmann::json jwks() const;
  const std::string& kid() const { return current_.kid; }

 private:
  ToolKey current_;
  std::optional<ToolKey> previous_;
};

}  // namespace serve
