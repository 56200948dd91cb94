// Names as facts hold them: a 32-bit number standing for a text, the same
// number for the same text everywhere in the program. A case holds few
// distinct names but uses each many times, so a fact keeps four bytes per
// name, and names compare equal in one instruction. Ordering is still by
// the text, byte for byte, exactly as strings order.
//
// The table of names lives as long as the program and only grows; it is
// used by one thread.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kb {

class Name;

// Any text a name can be compared with, other than a name.
template <class S>
concept NameComparable = std::convertible_to<const S&, std::string_view> && !std::same_as<S, Name>;

class Name {
 public:
  // The empty name.
  Name() noexcept = default;
  Name(std::string_view text);
  Name(const char* text) : Name(std::string_view(text)) {}
  Name(const std::string& text) : Name(std::string_view(text)) {}

  const std::string& str() const;
  std::string_view view() const { return str(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }

  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  std::size_t size() const { return str().size(); }
  std::size_t length() const { return size(); }
  bool empty() const { return id_ == 0; }
  char operator[](std::size_t at) const { return str()[at]; }
  auto begin() const { return str().begin(); }
  auto end() const { return str().end(); }
  std::size_t find(std::string_view part, std::size_t from = 0) const { return view().find(part, from); }
  std::size_t find_first_of(std::string_view chars, std::size_t from = 0) const {
    return view().find_first_of(chars, from);
  }
  std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
    return str().substr(from, count);
  }
  bool starts_with(std::string_view part) const { return view().starts_with(part); }
  bool ends_with(std::string_view part) const { return view().ends_with(part); }
  void clear() { id_ = 0; }

  // The same number for the same text, for as long as the program runs.
  std::uint32_t id() const { return id_; }

  friend bool operator==(Name a, Name b) { return a.id_ == b.id_; }
  friend std::strong_ordering operator<=>(Name a, Name b) {
    return a.id_ == b.id_ ? std::strong_ordering::equal : a.view() <=> b.view();
  }
  template <NameComparable S>
  friend bool operator==(Name a, const S& b) {
    return a.view() == std::string_view(b);
  }
  template <NameComparable S>
  friend std::strong_ordering operator<=>(Name a, const S& b) {
    return a.view() <=> std::string_view(b);
  }

 private:
  std::uint32_t id_ = 0;
};

std::ostream& operator<<(std::ostream& out, Name name);

inline std::string operator+(const std::string& a, Name b) { return a + b.str(); }
inline std::string operator+(Name a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const char* a, Name b) { return a + b.str(); }
inline std::string operator+(Name a, const char* b) { return a.str() + b; }

}  // namespace kb

template <>
struct std::hash<kb::Name> {
  std::size_t operator()(kb::Name name) const noexcept { return std::size_t{name.id()} * 0x9E3779B97F4A7C15u; }
};
