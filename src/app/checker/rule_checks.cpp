// The rules of one part: their kinds and conditions, keys no menu or rule
// can make, rules that can never add their order, and implied orders that
// nothing uses.
#include <algorithm>

#include "app/checker/names.h"
#include "app/checker/part_checks.h"
#include "app/checker/suggestions.h"
#include "eval/rules.h"

namespace checker {

namespace {

std::string quoted(const kb::Name& name) { return "\"" + name + "\""; }

std::set<kb::NameList> producible_keys(const PartModel& m) {
  std::set<kb::NameList> keys = m.orderable;
  for (const auto& [key, rules] : m.implied_by) keys.insert(key);
  return keys;
}

// Where a misspelt key departs from every key the part can make.
int column_of_key(const std::string& line, const kb::NameList& key, const std::optional<kb::NameList>& near, int from) {
  std::size_t differs = 0;
  if (near)
    while (differs < key.size() && key[differs] == (*near)[differs]) ++differs;
  const int start = column_of_name(line, key.empty() ? kb::Name() : key[0], from);
  return differs < key.size() ? column_of_name(line, key[differs], start) : start;
}

// Two different answers to one question cannot both be ordered.
bool exclusive_answers(const PartModel& m, const kb::NameLists& keys) {
  for (std::size_t a = 0; a < keys.size(); ++a)
    for (std::size_t b = a + 1; b < keys.size(); ++b) {
      const auto& x = keys[a];
      const auto& y = keys[b];
      if (x.size() == y.size() && (x.size() == 4 || x.size() == 6) && m.orderable.count(x) && m.orderable.count(y) &&
          std::equal(x.begin(), x.end() - 1, y.begin()) && x.back() != y.back())
        return true;
    }
  return false;
}

bool key_used(const PartFiles& part, const kb::NameList& key, std::size_t rule_index) {
  if (part.facts.facts.any_fact<kb::score>([&](const kb::score& s) { return s.key == key; })) return true;
  if (!key.empty() && part.model.top_menus.count(key[0])) {
    kb::NameList critique{"critique"};
    critique.insert(critique.end(), key.begin(), key.end());
    if (part.texts.any_fact<kb::t>([&](const kb::t& t) { return t.key == critique; })) return true;
  }
  std::size_t index = 0;
  for (const kb::rule& r : part.facts.facts.all<kb::rule>())
    if (index++ > rule_index && std::find(r.conditions.begin(), r.conditions.end(), key) != r.conditions.end())
      return true;
  return false;
}

// What testing an order that is never there yet does to a rule: a test
// for its absence always holds, so every learner gets the rule's order.
std::string late_condition_effect(const kb::Name& kind) {
  if (kind == "not_if" || kind == "if_not") return ", so this rule always holds and every learner gets its order";
  if (kind == "then_if" || kind == "if_then") return ", so this rule never holds";
  return "";
}

// The keys a rule may name, and those that can be ordered: asked of every
// rule, so made once.
struct KnownKeys {
  explicit KnownKeys(const PartModel& m)
      : producible(producible_keys(m)), near_producible(producible), near_orderable(m.orderable) {}
  std::set<kb::NameList> producible;
  KeySuggester near_producible;
  KeySuggester near_orderable;
};

void check_conditions(const PartFiles& part, const kb::rule& r, std::size_t index, int line, const KnownKeys& known,
                      Report& report) {
  const PartModel& m = part.model;
  const std::string& text = part.facts.text_of(line);
  int from = 1;
  for (const kb::NameList& c : r.conditions) {
    const int at = column_of_name(text, c.empty() ? kb::Name() : c[0], from);
    from = at + 1;
    if (!m.producible(c)) {
      const auto near = known.near_producible.closest(c);
      report.error(part.facts.name, line, column_of_key(text, c, near, at),
                   "no menu or rule makes the order " + fact_key(c) + did_you_mean(near, false), "unknown-key");
      continue;
    }
    if (m.orderable.count(c)) continue;
    const auto& makers = m.implied_by.at(c);
    if (std::all_of(makers.begin(), makers.end(), [&](std::size_t maker) { return maker >= index; }))
      report.warning(part.facts.name, line, at,
                     fact_key(c) + " is added only by a rule that comes later (line " +
                         std::to_string(part.facts.line_of<kb::rule>(makers.front())) +
                         "): the rules are applied once, in file order" + late_condition_effect(r.kind),
                     "rule-order");
  }
}

void check_implied(const PartFiles& part, const kb::rule& r, std::size_t index, int line, const KnownKeys& known,
                   Report& report) {
  const PartModel& m = part.model;
  const auto& keys = m.rule_keys[index];
  if (keys.empty() || m.orderable.count(r.implied)) return;
  if (std::any_of(keys.begin(), keys.end(), [&](const kb::NameList& k) { return key_used(part, k, index); })) return;
  const auto near = known.near_orderable.closest(r.implied);
  report.warning(part.facts.name, line,
                 column_of_name(part.facts.text_of(line), r.implied.empty() ? "" : r.implied[0],
                                column_of_name(part.facts.text_of(line), r.kind) + 1),
                 "nothing uses the implied order " + fact_key(r.implied) +
                     (r.kind == "how_many" ? " (with \"qty\" and a count)" : "") +
                     ": no score, critique or later rule" + did_you_mean(near, false),
                 "implied-unused");
}

}  // namespace

void check_rules(const PartFiles& part, Report& report) {
  const PartModel& m = part.model;
  const KnownKeys known(m);
  std::size_t index = 0;
  for (const kb::rule& r : part.facts.facts.all<kb::rule>()) {
    const std::size_t i = index++;
    const int line = part.facts.line_of<kb::rule>(i);
    const int kind_column = column_of_name(part.facts.text_of(line), r.kind);
    if (!known_rule_kind(r.kind)) {
      const kb::NameList& kinds = eval::rule_kind_names();
      const auto near = closest_name(r.kind, {kinds.begin(), kinds.end()});
      report.error(part.facts.name, line, kind_column,
                   "unknown rule kind " + quoted(r.kind) + ": the rule does nothing" +
                       (near ? " (did you mean " + quoted(*near) + "?)" : ""),
                   "unknown-rule-kind");
      continue;
    }
    if (eval::single_condition_kind(r.kind) && r.conditions.size() != 1) {
      report.error(part.facts.name, line, kind_column,
                   "a " + quoted(r.kind) + " rule tests exactly one order; with " +
                       std::to_string(r.conditions.size()) + " it does nothing",
                   "rule-conditions");
      continue;
    }
    check_conditions(part, r, i, line, known, report);
    check_implied(part, r, i, line, known, report);
    const bool empty_test = (r.kind == "if_any" || r.kind == "if_all") && r.conditions.empty();
    if (empty_test || (r.kind == "if_all" && exclusive_answers(m, r.conditions)))
      report.warning(part.facts.name, line, kind_column,
                     empty_test ? "with no condition this rule never holds"
                                : "this rule needs two answers to one question, which cannot both be given",
                     "rule-never-fires");
    else if (part.range.rule_adds.size() > i && part.range.rule_adds[i] == 0 &&
             std::all_of(r.conditions.begin(), r.conditions.end(),
                         [&](const kb::NameList& c) { return m.producible(c); }))
      report.warning(part.facts.name, line, kind_column,
                     "for no choice of orders does this rule add " + fact_key(r.implied) +
                         ": it never holds, or the order is always there already",
                     "rule-never-fires");
  }
}

}  // namespace checker
