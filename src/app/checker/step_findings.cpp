#include "app/checker/step_findings.h"

#include <algorithm>
#include <set>

#include "caserun/text_store.h"

namespace checker {

namespace {

bool is_wrong(const std::optional<char>& mark) { return mark == '-' || mark == '!'; }

// Items of the same menu as the item that an if_all rule tests together
// with it: each itself, or through a flag that a rule adds when it is ordered.
// Such a rule says the two contradict each other, unless its order is
// marked "!".
std::set<kb::NameList> conflicting_items(const PartFiles& part, const kb::NameList& item) {
  const auto& rules = part.facts.facts.all<kb::rule>();
  // What each order stands for in an if_all: itself and the flags it sets.
  const auto stands_for = [&](const kb::NameList& order) {
    std::set<kb::NameList> keys{order};
    for (const kb::rule& r : rules)
      if ((r.kind == "if_any" || r.kind == "then_if" || r.kind == "if_then") &&
          std::find(r.conditions.begin(), r.conditions.end(), order) != r.conditions.end())
        keys.insert(r.implied);
    return keys;
  };
  const std::set<kb::NameList> mine = stands_for(item);
  std::set<kb::NameList> found;
  for (const kb::NameList& other : part.model.items) {
    if (other == item || other.front() != item.front()) continue;
    const std::set<kb::NameList> theirs = stands_for(other);
    for (const kb::rule& r : rules) {
      // A never-event of the two together is a dangerous interaction of
      // two steps, not two answers to one.
      if (r.kind != "if_all" || critique_mark(part, r.implied) == '!') continue;
      // Two of its conditions, one for each: a key both stand for joins nothing.
      bool joins = false;
      for (const kb::NameList& a : r.conditions)
        for (const kb::NameList& b : r.conditions) joins = joins || (a != b && mine.count(a) && theirs.count(b));
      if (joins) {
        found.insert(other);
        break;
      }
    }
  }
  return found;
}

// The other answers of the question an answer key answers.
std::vector<kb::NameList> sibling_answers(const PartFiles& part, const kb::NameList& answer) {
  const kb::NameList question(answer.begin(), answer.end() - 1);
  std::vector<kb::NameList> found;
  for (const kb::available& a : part.facts.facts.all<kb::available>()) {
    if (a.path != question) continue;
    for (const kb::Name& name : a.items) {
      kb::NameList key = question;
      key.push_back(name);
      if (key != answer) found.push_back(std::move(key));
    }
    break;
  }
  return found;
}

}  // namespace

std::optional<char> critique_mark(const PartFiles& part, const kb::NameList& order) {
  if (order.empty() || !part.model.top_menus.count(order[0])) return std::nullopt;
  kb::NameList key{"critique"};
  key.insert(key.end(), order.begin(), order.end());
  const caserun::TextLines lines = caserun::text_lines(part.texts, key);
  if (lines.empty()) return std::nullopt;
  const std::string_view first = lines.front().view();
  const std::size_t at = first.find_first_not_of(' ');
  if (at == std::string_view::npos || (at + 1 < first.size() && first[at + 1] != ' ')) return std::nullopt;
  const char mark = first[at];
  if (mark != '+' && mark != 'o' && mark != '-' && mark != '!') return std::nullopt;
  return mark;
}

AnswerOrder answer_order(const PartFiles& part) {
  AnswerOrder order;
  std::size_t index = 0;
  for (const kb::available& a : part.facts.facts.all<kb::available>()) {
    const std::size_t at = index++;
    if (!part.model.questions.count(a.path)) continue;
    std::vector<int> totals;
    for (const kb::Name& name : a.items) {
      kb::NameList key = a.path;
      key.push_back(name);
      const auto best = part.range.orders.find(key);
      if (best == part.range.orders.end() || !best->second.with) continue;
      totals.push_back(*best->second.with);
    }
    if (totals.size() < 2 || totals.size() != a.items.size()) continue;
    const int top = *std::max_element(totals.begin(), totals.end());
    if (std::count(totals.begin(), totals.end(), top) != 1) continue;  // a tie at the top decides nothing
    ++order.decided;
    order.by_chance += 1.0 / static_cast<double>(totals.size());
    if (totals.front() == top) ++order.best_first;
    if (!order.first) order.first = at;
  }
  return order;
}

std::vector<OmissionAbove> omissions_above_wrong(const PartFiles& part) {
  std::vector<OmissionAbove> found;
  std::set<std::pair<kb::NameList, kb::NameList>> listed;
  const auto& rules = part.facts.facts.all<kb::rule>();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const kb::rule& r = rules[i];
    if ((r.kind != "if_not" && r.kind != "not_if") || r.conditions.size() != 1) continue;
    const kb::NameList& step = r.conditions.front();
    if (!part.model.orderable.count(step) || !critique_mark(part, r.implied)) continue;
    const auto step_best = part.range.orders.find(step);
    if (step_best == part.range.orders.end() || !step_best->second.without) continue;
    std::vector<kb::NameList> others;
    if (step.size() == 2) {
      const auto items = conflicting_items(part, step);
      others.assign(items.begin(), items.end());
    } else {
      others = sibling_answers(part, step);
    }
    for (const kb::NameList& other : others) {
      if (!is_wrong(critique_mark(part, other))) continue;
      const auto other_best = part.range.orders.find(other);
      if (other_best == part.range.orders.end() || !other_best->second.with) continue;
      const int without = *step_best->second.without, with_wrong = *other_best->second.with;
      if (without <= with_wrong || !listed.insert({step, other}).second) continue;
      found.push_back({step, other, without, with_wrong, step_best->second.exact && other_best->second.exact, i});
    }
  }
  return found;
}

}  // namespace checker
