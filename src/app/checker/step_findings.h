// Two ways a part's scores can be gamed that no single order shows: the
// best answer of every follow-up question listed first, and a required step
// whose absence scores more than a wrong choice made in its place.
#pragma once

#include <optional>
#include <vector>

#include "app/checker/part_checks.h"

namespace checker {

// The first character of an order's critique when it is a mark followed by
// a blank ('+', 'o', '-' or '!'); none without a critique or a mark.
std::optional<char> critique_mark(const PartFiles& part, const kb::NameList& order);

// The follow-up questions whose answers lead to different best totals,
// and how often the one with the highest stands first.
struct AnswerOrder {
  int decided = 0;                   // questions with one answer above the others
  int best_first = 0;                // of them, those whose best answer is listed first
  double by_chance = 0;              // how many a random order would put first: the sum of 1 / answers
  std::optional<std::size_t> first;  // the available fact of the first decided question
};
AnswerOrder answer_order(const PartFiles& part);

// A step whose leaving out (an if_not or not_if rule on it adds a critiqued
// order) still allows a higher total than a choice for the same step that
// the critique marks wrong ("-" or "!"). The same step: another answer of
// the same question, or another item of the same menu that an if_all rule
// tests together with it (directly or through a flag an if_any, then_if or
// if_then of it sets), which is how a part says that both at once conflict;
// a rule whose order is marked "!" joins two steps that are dangerous
// together, not two answers to one.
struct OmissionAbove {
  kb::NameList left_out, wrong;
  int without = 0, with_wrong = 0;  // the best totals without the step and with the wrong choice
  bool exact = true;
  std::size_t rule = 0;  // the omission's rule
};
std::vector<OmissionAbove> omissions_above_wrong(const PartFiles& part);

}  // namespace checker
