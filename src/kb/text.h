// The text field of a fact (a display text, a text line, a chart line): an
// immutable string of bytes. A text owns a copy of its bytes, except in the
// store, where the texts a fact file brought in sit in their group's arena
// and go with it when the group is emptied. Copying a text always makes a
// copy that owns its bytes, so a fact taken out of the store outlives it.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "kb/arena.h"

namespace kb {

class Text;

template <class S>
concept TextComparable = std::convertible_to<const S&, std::string_view> && !std::same_as<S, Text>;

class Text {
 public:
  Text() noexcept = default;
  Text(std::string_view text) { own(text); }
  Text(const char* text) : Text(std::string_view(text)) {}
  Text(const std::string& text) : Text(std::string_view(text)) {}
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept
      : data_(std::exchange(other.data_, empty_text)),
        size_(std::exchange(other.size_, 0)),
        owned_(std::exchange(other.owned_, false)) {}
  Text& operator=(Text other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(owned_, other.owned_);
    return *this;
  }
  ~Text() {
    if (owned_) delete[] data_;
  }

  // A text whose bytes are kept in arena; it must not outlive the arena's
  // next release.
  static Text stored_in(Arena& arena, std::string_view text);

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }

  const char* data() const { return data_; }
  const char* c_str() const { return data_; }  // always ends in a NUL
  std::size_t size() const { return size_; }
  std::size_t length() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether the bytes are the text's own (else they lie in an arena, or
  // there are none).
  bool owns() const { return owned_; }
  char operator[](std::size_t at) const { return data_[at]; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  std::size_t find(std::string_view part, std::size_t from = 0) const { return view().find(part, from); }
  std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
  std::size_t find_first_of(std::string_view chars, std::size_t from = 0) const {
    return view().find_first_of(chars, from);
  }
  std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
    return std::string(view().substr(from, count));
  }
  bool starts_with(std::string_view part) const { return view().starts_with(part); }
  bool ends_with(std::string_view part) const { return view().ends_with(part); }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) { return a.view() <=> b.view(); }
  template <TextComparable S>
  friend bool operator==(const Text& a, const S& b) {
    return a.view() == std::string_view(b);
  }
  template <TextComparable S>
  friend std::strong_ordering operator<=>(const Text& a, const S& b) {
    return a.view() <=> std::string_view(b);
  }

 private:
  static constexpr const char* empty_text = "";

  void own(std::string_view text);

  const char* data_ = empty_text;
  std::uint32_t size_ = 0;
  bool owned_ = false;
};

std::ostream& operator<<(std::ostream& out, const Text& text);

inline std::string operator+(const std::string& a, const Text& b) { return a + b.str(); }
inline std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const char* a, const Text& b) { return a + b.str(); }
inline std::string operator+(const Text& a, const char* b) { return a.str() + b; }

}  // namespace kb
