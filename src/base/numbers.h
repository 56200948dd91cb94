// Numbers as the program counts them: a real becomes an integer by adding
// 0.5 and dropping the fraction; a score is never below 0.
#pragma once

namespace base {

constexpr int real_to_int(double real) { return static_cast<int>(real + 0.5); }

// The score a learner is given for a part's total: a total below 0 is given
// as 0, since a score out of 100 below zero tells a learner nothing, and
// learning record stores and gradebooks refuse one. Above 100 stays as it is.
constexpr int given_score(int total) { return total < 0 ? 0 : total; }

}  // namespace base
