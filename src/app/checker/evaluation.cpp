#include "app/checker/evaluation.h"

#include "caserun/orders.h"
#include "eval/rules.h"

namespace checker {

namespace {

const kb::NameList start_key{"start"};

}  // namespace

Evaluator::Evaluator(const kb::FactStore& case_facts) {
  // Only what the rules and the scoring read.
  for (const kb::rule& r : case_facts.all<kb::rule>()) facts_.assert_last(r), index_.push_back(rule_count_++);
  for (const kb::score& s : case_facts.all<kb::score>()) facts_.assert_last(s);
}

Evaluator::Evaluator(const kb::FactStore& case_facts, const std::vector<bool>& keep_rule,
                     const std::vector<const kb::score*>& scores) {
  for (const kb::rule& r : case_facts.all<kb::rule>()) {
    if (rule_count_ < keep_rule.size() && keep_rule[rule_count_]) facts_.assert_last(r), index_.push_back(rule_count_);
    ++rule_count_;
  }
  for (const kb::score* s : scores) facts_.assert_last(*s);
}

bool Evaluator::holds(const kb::NameList& key) const { return caserun::is_ordered(facts_, key); }

void Evaluator::run_rules(const std::vector<kb::NameList>& orders, std::vector<bool>* added) {
  facts_.retract_all(kb::Group::orders_db);
  for (const kb::NameList& key : orders) facts_.assert_last(kb::ordered{key});
  // As apply_rules does, one rule after the other, noting which added an
  // order: a rule that finds its order there already only moves it.
  if (added) added->assign(rule_count_, false);
  std::size_t kept = 0;
  for (const kb::rule& r : facts_.all<kb::rule>()) {
    const std::size_t before = facts_.all<kb::ordered>().size();
    eval::apply_rule(session_, r.kind, r.conditions, r.implied);
    if (added) (*added)[index_[kept]] = facts_.all<kb::ordered>().size() > before;
    ++kept;
  }
}

Evaluator::Outcome Evaluator::evaluate(const std::vector<kb::NameList>& orders) {
  Outcome outcome;
  run_rules(orders, &outcome.added);
  // The sum the scoring takes, but in int: the program's 16-bit total is
  // this one wrapped round, and an author needs to see the true one.
  bool started = false;
  for (const kb::score& s : facts_.all<kb::score>()) {
    if (!started && s.key == start_key) outcome.total += s.if_ordered, started = true;
    outcome.total += caserun::is_ordered(facts_, s.key) ? s.if_ordered : s.if_not_ordered;
  }
  return outcome;
}

}  // namespace checker
