// What the fuzz targets and their regression tests share: a check takes one
// input and returns what is wrong with the program's answer to it, or an
// empty text when nothing is. The fuzzer aborts on a problem (so libFuzzer
// keeps the input); the regression test reports it as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz_checks {

using Problem = std::string;

// Reads the parameters of a structured input (sizes, positions, values)
// off its front; an exhausted input reads as zeros.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}
  bool empty() const { return data_.empty(); }
  std::uint8_t byte() {
    if (data_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(data_.front());
    data_.remove_prefix(1);
    return b;
  }
  std::int16_t int16() {
    const std::uint16_t low = byte();
    return static_cast<std::int16_t>(low | static_cast<std::uint16_t>(byte()) << 8);
  }
  // At most n bytes.
  std::string_view take(std::size_t n) {
    const std::string_view part = data_.substr(0, n);
    data_.remove_prefix(part.size());
    return part;
  }
  std::string_view rest() { return take(data_.size()); }

 private:
  std::string_view data_;
};

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz_checks
