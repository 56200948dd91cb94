// What each order of a part can do to its total: the best total a learner
// can still reach with the order and without it, the orders whose critique
// marks them "!" (a never-event or a critical omission) that still allow a
// total of 70 or more, and the total of ordering everything.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/checker/part_checks.h"
#include "app/checker/step_findings.h"

namespace checker {

constexpr int lowest_fair = 70;  // a total below it is rated poor

struct OrderImpact {
  kb::NameList key;
  OrderBest best;
  bool marked = false;  // its critique starts with "!"
};

struct PartImpact {
  std::vector<OrderImpact> orders;  // the menus' orders in menu order, then the rules' in rule order
  int shotgun = 0;                  // every item of every menu, the first answer of every question
  AnswerOrder answers;
  std::vector<OmissionAbove> omissions;
};

PartImpact part_impact(const PartFiles& part);

// The marked orders a learner can still score 70 or more with, a shotgun
// path that is not poor, the best answer first in every question and an
// omission that scores more than a wrong choice for its step, as warnings;
// returns the line of the plain report's impact section for the part.
std::string check_impact(const PartFiles& part, const PartImpact& impact, Report& report);

// The table of wardround-check --impact.
void print_impact(const PartFiles& part, const PartImpact& impact, std::ostream& out);

}  // namespace checker
