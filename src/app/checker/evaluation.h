// The review of one set of orders by the program's own rules and scoring,
// without a screen: for working out what a part can score.
#pragma once

#include <vector>

#include "console/console.h"
#include "console/scripted_platform.h"
#include "console/session.h"
#include "kb/fact_store.h"

namespace checker {

class Evaluator {
 public:
  explicit Evaluator(const kb::FactStore& case_facts);
  // Only the rules kept (by their index) and these scores: the others
  // give the same whatever a search of a few items chooses, and leaving
  // them out makes each evaluation quicker.
  Evaluator(const kb::FactStore& case_facts, const std::vector<bool>& keep_rule,
            const std::vector<const kb::score*>& scores);

  struct Outcome {
    int total = 0;            // the sum of the scores, without the program's 16-bit wrap
    std::vector<bool> added;  // per rule of the case, in store order: it added an order not there before
  };
  // The learner's orders, as the orders stage would have recorded them.
  Outcome evaluate(const std::vector<kb::NameList>& orders);
  // Only the rules, for holds(): quicker where the total is not needed.
  void apply_rules(const std::vector<kb::NameList>& orders) { run_rules(orders, nullptr); }
  // Whether the orders of the last evaluation, after the rules, hold key.
  bool holds(const kb::NameList& key) const;

 private:
  // added (when given): per rule of the case, whether it added an order.
  void run_rules(const std::vector<kb::NameList>& orders, std::vector<bool>* added);

  console::ScriptedPlatform platform_;
  console::Console con_{platform_};
  kb::FactStore facts_;
  console::Session session_{con_, facts_};
  std::size_t rule_count_ = 0;      // of the case
  std::vector<std::size_t> index_;  // of each rule kept, in the case
};

}  // namespace checker
