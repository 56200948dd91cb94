// Name-based UUIDs (version 5, SHA-1) made one after another in the same
// name space without allocating: each statement of a long export is named
// this way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace records {

// A UUID's 16 bytes from its text (either case); nothing when it is not one.
std::optional<std::array<std::uint8_t, 16>> uuid_bytes(std::string_view text);

class NameBasedUuids {
 public:
  // `name_space` the bytes of a UUID.
  explicit NameBasedUuids(const std::array<std::uint8_t, 16>& name_space);
  ~NameBasedUuids();
  NameBasedUuids(const NameBasedUuids&) = delete;
  NameBasedUuids& operator=(const NameBasedUuids&) = delete;

  // Appends the text (36 characters) of the UUID of `name`; false, with
  // nothing appended, when the digest failed.
  bool append(std::string_view name, std::string& out);

 private:
  struct Digest;
  std::array<std::uint8_t, 16> space_;
  std::unique_ptr<Digest> digest_;
};

}  // namespace records
