// Every point a learner loses, and every partial count of a bundle, must be
// explained on the chart by a critique; the points a critique shows at its
// end ("(-30)") must be those its order's score facts give.
#include <cctype>
#include <map>

#include "app/checker/names.h"
#include "app/checker/part_checks.h"
#include "caserun/text_store.h"

namespace checker {

namespace {

kb::NameList critique_of(const kb::NameList& order) {
  kb::NameList key{"critique"};
  key.insert(key.end(), order.begin(), order.end());
  return key;
}

bool critiqued(const PartFiles& part, const kb::NameList& order) {
  return !order.empty() && part.model.top_menus.count(order[0]) && caserun::has_text(part.texts, critique_of(order));
}

// The points IfOrdered gives each of the orders: what their critiques must
// show. One walk of the scores for all of them.
std::map<kb::NameList, int> points_when_ordered(const kb::FactStore& facts, std::map<kb::NameList, int> orders) {
  for (const kb::score& s : facts.all<kb::score>())
    if (const auto order = orders.find(s.key); order != orders.end()) order->second += s.if_ordered;
  return orders;
}

// A not_if or if_not rule on the order that adds an order with a critique:
// the learner who left the order out is told so.
bool omission_critiqued(const PartFiles& part, const kb::NameList& order) {
  for (const kb::rule& r : part.facts.facts.all<kb::rule>())
    if ((r.kind == "not_if" || r.kind == "if_not") && r.conditions == kb::NameLists{order} &&
        critiqued(part, r.implied))
      return true;
  return false;
}

std::string points_text(int points) { return (points > 0 ? "+" : "") + std::to_string(points); }

void check_penalties(const PartFiles& part, Report& report) {
  std::size_t index = 0;
  for (const kb::score& s : part.facts.facts.all<kb::score>()) {
    const int line = part.facts.line_of<kb::score>(index++);
    if (s.key == kb::NameList{"start"} || !part.model.producible(s.key)) continue;
    const int column = column_of_name(part.facts.text_of(line), s.key.front());
    if (s.if_ordered < 0 && !critiqued(part, s.key)) {
      const bool top = part.model.top_menus.count(s.key.front()) > 0;
      report.warning(part.facts.name, line, column,
                     "ordering " + fact_key(s.key) + " costs " + std::to_string(-s.if_ordered) + " points, but " +
                         (top ? "no critique " + text_key(critique_of(s.key)) + " tells the learner why"
                              : "\"" + s.key.front() + "\" is no top-level menu, so no critique tells the learner why"),
                     "unexplained-penalty");
    }
    if (s.if_not_ordered != 0 && !omission_critiqued(part, s.key))
      report.warning(part.facts.name, line, column,
                     "leaving out " + fact_key(s.key) + " gives " + points_text(s.if_not_ordered) +
                         " points, but no critique tells the learner why: no if_not or not_if rule on it adds an "
                         "order with a critique (put the points on that order, and 0 here)",
                     "unexplained-penalty");
  }
}

// Each count a how_many rule can give needs a critique that names the
// steps missed.
void check_counts(const PartFiles& part, Report& report) {
  std::size_t index = 0;
  for (const kb::rule& r : part.facts.facts.all<kb::rule>()) {
    const std::size_t i = index++;
    if (r.kind != "how_many" || i >= part.model.rule_keys.size()) continue;
    std::string missing;
    for (const kb::NameList& key : part.model.rule_keys[i]) {
      const auto best = part.range.orders.find(key);
      if (best == part.range.orders.end() || !best->second.with || critiqued(part, key)) continue;
      missing += (missing.empty() ? "" : ", ") + key.back();
    }
    if (missing.empty()) continue;
    const int line = part.facts.line_of<kb::rule>(i);
    report.warning(part.facts.name, line, column_of_name(part.facts.text_of(line), r.kind),
                   "no critique " + text_key(critique_of(r.implied)) + " with \"qty\" and the count " + missing +
                       ": a learner with that count is not told which steps were missed",
                   "unexplained-count");
  }
}

// The points at the end of a text's last line: "(+5)", "(-30)", "(0)".
struct WrittenPoints {
  int points = 0;
  std::size_t column = 0;  // of "(", from 0
};

std::optional<WrittenPoints> written_points(const std::string& line) {
  std::size_t end = line.find_last_not_of(' ');
  if (end == std::string::npos || line[end] != ')') return std::nullopt;
  const std::size_t open = line.rfind('(', end);
  if (open == std::string::npos) return std::nullopt;
  std::string number = line.substr(open + 1, end - open - 1);
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  const std::size_t digits = number.size() > 0 && number[0] == '-' ? 1 : 0;
  if (number.size() == digits || number.size() > digits + 5) return std::nullopt;
  for (std::size_t i = digits; i < number.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(number[i]))) return std::nullopt;
  return WrittenPoints{std::stoi(number), open};
}

void check_written_points(const PartFiles& part, Report& report) {
  struct Written {
    kb::NameList order;
    int line;  // in the text file
    WrittenPoints points;
  };
  std::vector<Written> all;
  std::map<kb::NameList, int> orders;
  for (const TextSection& section : part.text.sections) {
    if (section.key.size() < 2 || section.key.front() != "critique" || section.lines.empty()) continue;
    kb::NameList order(section.key.begin() + 1, section.key.end());
    if (!part.model.producible(order)) continue;
    std::size_t last = section.lines.size();
    while (last > 0 && section.lines[last - 1].find_first_not_of(' ') == std::string::npos) --last;
    if (last == 0) continue;
    const auto written = written_points(section.lines[last - 1]);
    if (!written) continue;
    orders.emplace(order, 0);
    all.push_back({std::move(order), section.first_text_line + static_cast<int>(last - 1), *written});
  }
  orders = points_when_ordered(part.facts.facts, std::move(orders));
  for (const Written& w : all) {
    const int points = orders.at(w.order);
    if (w.points.points == points) continue;
    report.warning(part.text.name, w.line, static_cast<int>(w.points.column) + 1,
                   "the critique of " + fact_key(w.order) + " shows (" + points_text(w.points.points) +
                       "), but its score facts give " + points_text(points) + " when it is ordered",
                   "critique-points");
  }
}

}  // namespace

void check_explanations(const PartFiles& part, Report& report) {
  check_penalties(part, report);
  check_counts(part, report);
  check_written_points(part, report);
}

}  // namespace checker
