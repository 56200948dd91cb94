#include "kb/text.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace kb {

namespace {

std::uint32_t checked_size(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a text of over 4 GB");
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

Text Text::stored_in(Arena& arena, std::string_view text) {
  Text stored;
  if (text.empty()) return stored;
  auto* bytes = static_cast<char*>(arena.allocate(text.size() + 1, 1));
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
  stored.data_ = bytes;
  stored.size_ = checked_size(text);
  return stored;
}

void Text::own(std::string_view text) {
  if (text.empty()) return;
  const std::uint32_t size = checked_size(text);
  char* bytes = new char[size + std::size_t{1}];
  std::memcpy(bytes, text.data(), size);
  bytes[size] = '\0';
  data_ = bytes;
  size_ = size;
  owned_ = true;
}

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

}  // namespace kb
