#include "app/checker/evaluation.h"

#include "caserun/chart.h"
#include "eval/rules.h"
#include "eval/scoring.h"

namespace checker {

Evaluator::Evaluator(const kb::FactStore& case_facts) {
  // Only what the rules and the scoring read.
  for (const kb::rule& r : case_facts.all<kb::rule>()) facts_.assert_last(r);
  for (const kb::score& s : case_facts.all<kb::score>()) facts_.assert_last(s);
}

Evaluator::Outcome Evaluator::evaluate(const std::vector<kb::NameList>& orders) {
  facts_.retract_all(kb::Group::orders_db);
  caserun::reset_chart(session_);
  for (const kb::NameList& key : orders) facts_.assert_last(kb::ordered{key});
  Outcome outcome;
  // As apply_rules does, one rule after the other, noting which added an
  // order: a rule that finds its order there already only moves it.
  for (const kb::rule& r : facts_.all<kb::rule>()) {
    const std::size_t before = facts_.all<kb::ordered>().size();
    eval::apply_rule(session_, r.kind, r.conditions, r.implied);
    outcome.added.push_back(facts_.all<kb::ordered>().size() > before);
  }
  eval::score_part(session_);
  outcome.total = facts_.first_fact<kb::total_score>().value_or(kb::total_score{}).points;
  return outcome;
}

}  // namespace checker
