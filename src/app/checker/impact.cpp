#include "app/checker/impact.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/checker/evaluation.h"
#include "app/checker/names.h"
#include "caserun/text_store.h"
#include "eval/score_display.h"

namespace checker {

namespace {

kb::NameList critique_key(const kb::NameList& order) {
  kb::NameList key{"critique"};
  key.insert(key.end(), order.begin(), order.end());
  return key;
}

// The menus' orders in menu order (each item, then its answers), then the
// orders only rules add, in rule order.
std::vector<kb::NameList> orders_in_part_order(const PartModel& model) {
  std::vector<kb::NameList> orders;
  std::set<kb::NameList> listed;
  const auto add = [&](const kb::NameList& key) {
    if (listed.insert(key).second) orders.push_back(key);
  };
  for (const kb::NameList& item : model.items)
    for (const OrderWay& way : model.ways.at(item))
      for (const kb::NameList& key : way) add(key);
  for (const auto& keys : model.rule_keys)
    for (const kb::NameList& key : keys) add(key);
  return orders;
}

std::string total_text(int total, bool exact) {
  return (exact ? "" : "about ") + std::to_string(total) + " (" + eval::rating_of(total) + ")";
}

// A learner who always takes the top answer must not get every one right.
void check_answer_order(const PartFiles& part, const AnswerOrder& answers, Report& report) {
  if (answers.decided < 2 || answers.best_first < answers.decided) return;
  report.warning(part.facts.name, part.facts.line_of<kb::available>(*answers.first), 1,
                 "in all " + std::to_string(answers.decided) +
                     " follow-up questions of the part whose answers score differently, the best-scoring answer "
                     "is listed first: a learner who always takes the top answer gets every one right; list it "
                     "lower in some of them",
                 "best-answer-first");
}

void report_omission(const PartFiles& part, const OmissionAbove& o, Report& report) {
  const int line = part.facts.line_of<kb::rule>(o.rule);
  report.warning(part.facts.name, line, 1,
                 "leaving out " + fact_key(o.left_out) + " allows " + total_text(o.without, o.exact) +
                     ", but choosing " + fact_key(o.wrong) + " in its place, which its critique marks wrong, only " +
                     total_text(o.with_wrong, o.exact) +
                     ": an omission must cost at least as much as the worst wrong choice for the step",
                 "omission-above-wrong");
  const auto [file, at] = key_line_of(part, critique_key(o.wrong));
  report.note(file->name, at, 1, "the critique that marks " + fact_key(o.wrong) + " wrong", "omission-above-wrong");
}

}  // namespace

PartImpact part_impact(const PartFiles& part) {
  PartImpact impact;
  for (const kb::NameList& key : orders_in_part_order(part.model)) {
    const auto best = part.range.orders.find(key);
    impact.orders.push_back(
        {key, best == part.range.orders.end() ? OrderBest{} : best->second, critique_mark(part, key) == '!'});
  }
  // Every item with the first answer of every question: the first way
  // of ordering it, as the part model lists them after not ordering it.
  std::vector<kb::NameList> everything;
  for (const kb::NameList& item : part.model.items) {
    const auto& ways = part.model.ways.at(item);
    if (ways.size() > 1) everything.insert(everything.end(), ways[1].begin(), ways[1].end());
  }
  Evaluator evaluator(part.facts.facts);
  impact.shotgun = evaluator.evaluate(everything).total;
  impact.answers = answer_order(part);
  impact.omissions = omissions_above_wrong(part);
  return impact;
}

std::string check_impact(const PartFiles& part, const PartImpact& impact, Report& report) {
  int marked = 0;
  std::optional<int> worst_marked;  // the highest best total with a marked order
  for (const OrderImpact& o : impact.orders) {
    if (!o.marked) continue;
    ++marked;
    if (!o.best.with) continue;
    if (!worst_marked || *o.best.with > *worst_marked) worst_marked = o.best.with;
    if (*o.best.with < lowest_fair) continue;
    const auto [file, line] = key_line_of(part, critique_key(o.key));
    report.warning(file->name, line, 1,
                   "the critique of " + fact_key(o.key) +
                       " marks it \"!\" (a never-event or a critical omission), "
                       "but with it a learner can still score " +
                       total_text(*o.best.with, o.best.exact) + ": it must keep every total below " +
                       std::to_string(lowest_fair),
                   "marked-not-poor");
  }
  if (impact.shotgun >= lowest_fair)
    report.warning(part.facts.name, part.facts.line_of<kb::frame>(0), 1,
                   "ordering every item of every menu, with the first answer of every question, scores " +
                       total_text(impact.shotgun, true) + ": it must score below " + std::to_string(lowest_fair),
                   "shotgun-not-poor");
  check_answer_order(part, impact.answers, report);
  for (const OmissionAbove& o : impact.omissions) report_omission(part, o, report);
  std::string line = part.facts.name + ": impact: the shotgun path scores " + total_text(impact.shotgun, true) + "; ";
  if (marked == 0) return line + "no order is marked \"!\"";
  line += std::to_string(marked) + (marked == 1 ? " order" : " orders") + " marked \"!\"";
  return line + (worst_marked ? ", the best total with any of them " + total_text(*worst_marked, true)
                              : ", none of which a learner can make");
}

void print_impact(const PartFiles& part, const PartImpact& impact, std::ostream& out) {
  const ScoreRange& range = part.range;
  out << "Impact of each order in case " << part.ref.case_no << " part " << part.ref.part << " (" << part.ref.title
      << ")\n\n";
  out << "Best total " << total_text(range.best, range.exact) << ", worst " << total_text(range.worst, range.exact)
      << ".\nThe shotgun path (every item of every menu, the first answer of every question) scores "
      << total_text(impact.shotgun, true) << ".\n\n";
  std::size_t width = 5;
  for (const OrderImpact& o : impact.orders) width = std::max(width, order_text(o.key).size());
  const auto padded = [](const std::string& text, std::size_t to) {
    return text + std::string(text.size() < to ? to - text.size() : 1, ' ');
  };
  const auto best_text = [&](const std::optional<int>& total, bool exact) {
    return total ? total_text(*total, exact) : std::string("never");
  };
  out << "  " << padded("order", width + 2) << padded("best with it", 22) << "best without it\n";
  std::vector<const OrderImpact*> marked_above;
  for (const OrderImpact& o : impact.orders) {
    const std::string name = order_text(o.key);
    out << (o.marked ? "! " : "  ") << padded(name, width + 2) << padded(best_text(o.best.with, o.best.exact), 22)
        << best_text(o.best.without, o.best.exact) << "\n";
    if (o.marked && o.best.with && *o.best.with >= lowest_fair) marked_above.push_back(&o);
  }
  out << "\nOrders marked \"!\" that still allow " << lowest_fair << " or more:";
  if (marked_above.empty()) out << " none";
  out << "\n";
  for (const OrderImpact* o : marked_above)
    out << "  " << order_text(o->key) << ": best with it " << total_text(*o->best.with, o->best.exact) << "\n";
  out << "\nOmissions that allow more than a choice marked wrong for the same step:";
  if (impact.omissions.empty()) out << " none";
  out << "\n";
  for (const OmissionAbove& o : impact.omissions)
    out << "  without " << order_text(o.left_out) << " " << total_text(o.without, o.exact) << ", with "
        << order_text(o.wrong) << " " << total_text(o.with_wrong, o.exact) << "\n";
  const AnswerOrder& a = impact.answers;
  char chance[16];
  std::snprintf(chance, sizeof chance, "%.1f", a.by_chance);
  out << "\nThe best answer is listed first in " << a.best_first << " of the " << a.decided
      << " questions whose answers score differently (by chance about " << chance << ").\n";
}

}  // namespace checker
