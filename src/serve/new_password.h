// The rules a new teacher's password must meet, apart from how it is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace serve {

// Fewer characters than this are refused: the hash guards every learner's
// charts, and a short password falls to guessing offline.
constexpr std::size_t shortest_teacher_password = 12;

// Why the password cannot be used (too short, counted in characters; or
// the second entry differs from the first), or nothing when it can. A
// password read from a pipe has no second entry.
std::optional<std::string> new_password_problem(const std::string& first, const std::optional<std::string>& again);

}  // namespace serve
