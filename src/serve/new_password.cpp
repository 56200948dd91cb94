#include "serve/new_password.h"

namespace serve {

namespace {

// Characters of UTF-8 text: every byte but the continuation bytes.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

std::optional<std::string> new_password_problem(const std::string& first, const std::optional<std::string>& again) {
  if (first.empty()) return "no password given";
  if (characters(first) < shortest_teacher_password)
    return "the password is shorter than " + std::to_string(shortest_teacher_password) + " characters";
  if (again && *again != first) return "the two passwords differ";
  return std::nullopt;
}

}  // namespace serve
