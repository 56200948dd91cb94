#include "eval/scoring.h"

#include <string>

#include "base/numbers.h"
#include "caserun/chart.h"
#include "caserun/orders.h"

namespace eval {

namespace {

const kb::NameList start_key{"start"};

// Scores are 16-bit: the sum is taken in int, where it cannot overflow, and
// wrapped back modulo 2^16 (a well-defined conversion since C++20).
kb::Int add_points(kb::Int total, kb::Int points) { return static_cast<kb::Int>(int{total} + int{points}); }

void start_total_score(kb::FactStore& facts) {
  const auto start = facts.first_fact<kb::score>([](const kb::score& f) { return f.key == start_key; });
  facts.set_single(kb::total_score{start ? start->if_ordered : kb::Int{0}});
}

void apply_score(kb::FactStore& facts, const kb::score& fact) {
  const kb::Int points = caserun::is_ordered(facts, fact.key) ? fact.if_ordered : fact.if_not_ordered;
  const kb::Int total = facts.first_fact<kb::total_score>()->points;
  facts.set_single(kb::total_score{add_points(total, points)});
}

void sum_scores(kb::FactStore& facts) {
  // The start fact takes part too: it gave the starting total and is then
  // summed like every other score fact.
  for (const kb::score& fact : facts.all<kb::score>()) apply_score(facts, fact);
}

}  // namespace

bool score_part(console::Session& s) {
  start_total_score(s.facts);
  sum_scores(s.facts);
  // From here on the total is the score given: the chart, the bottle, the
  // rating and the records all read this one fact.
  const kb::Int total = static_cast<kb::Int>(base::given_score(s.facts.first_fact<kb::total_score>()->points));
  s.facts.set_single(kb::total_score{total});
  if (!caserun::add_chart_line(s, "YOUR SCORE IS: " + std::to_string(total) + " out of 100")) return false;
  caserun::add_text_to_chart(s, {"line"});
  return true;
}

}  // namespace eval
