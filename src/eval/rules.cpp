#include "eval/rules.h"

#include <iterator>
#include <string>

#include "caserun/orders.h"
#include "console/named_windows.h"

namespace eval {

namespace {

enum class Test { ordered, not_ordered, any, all, always };

struct RuleKind {
  const char* name;
  bool single;  // needs exactly one condition key
  Test test;
  Position position;
};

// The seven kinds a case author may use; any other kind name is inert.
constexpr RuleKind rule_kinds[] = {
    {"then_if", true, Test::ordered, Position::front},    {"if_then", true, Test::ordered, Position::end},
    {"not_if", true, Test::not_ordered, Position::front}, {"if_not", true, Test::not_ordered, Position::end},
    {"if_any", false, Test::any, Position::front},        {"if_all", false, Test::all, Position::front},
    {"how_many", false, Test::always, Position::front},
};

const RuleKind* find_kind(const kb::Name& kind) {
  for (const RuleKind& k : rule_kinds)
    if (kind == k.name) return &k;
  return nullptr;
}

bool test_holds(const kb::FactStore& facts, Test test, const kb::NameLists& conditions) {
  switch (test) {
    case Test::ordered: return caserun::is_ordered(facts, conditions.front());
    case Test::not_ordered: return !caserun::is_ordered(facts, conditions.front());
    case Test::any: return any_ordered(facts, conditions);
    case Test::all: return all_ordered(facts, conditions);
    case Test::always: return true;
  }
  return false;
}

}  // namespace

const kb::NameList& rule_kind_names() {
  static const kb::NameList names = [] {
    kb::NameList all;
    for (const RuleKind& k : rule_kinds) all.emplace_back(k.name);
    return all;
  }();
  return names;
}

bool single_condition_kind(const kb::Name& kind) {
  const RuleKind* k = find_kind(kind);
  return k && k->single;
}

void show_review_notice(Session& s) {
  const int prof = console::lookup_colour(s, "prof").first;
  s.con.make_window(console::prof_window, prof, 0, "", console::prof_rect);
  console::paint_picture(s, "prof");
  s.con.make_window(console::review_window, 7, 0, "", console::chart_folder);
  s.con.set_cursor(8, 3);
  s.con.write_text("One moment...I'm now");
  s.con.set_cursor(9, 3);
  s.con.write_text("reviewing your decisions.");
  // Black on black, so the cursor parked there cannot be seen.
  s.con.set_cursor(0, 0);
  s.con.set_field_attr(0, 0, 1, 0);
}

void apply_rules(Session& s) {
  // One pass in file order: a rule sees what the rules before it implied.
  // Rules only change the ordered facts, so walking the rules is safe.
  for (const kb::rule& r : s.facts.all<kb::rule>()) apply_rule(s, r.kind, r.conditions, r.implied);
}

std::optional<Implied> apply_rule(Session& s, const kb::Name& kind, const kb::NameLists& conditions,
                                  const kb::NameList& implied) {
  const RuleKind* row = find_kind(kind);
  if (!row) return std::nullopt;
  if (row->single && conditions.size() != 1) return std::nullopt;
  if (!test_holds(s.facts, row->test, conditions)) return std::nullopt;
  kb::NameList key = implied;
  if (row->test == Test::always) {
    key.push_back("qty");
    key.push_back(std::to_string(count_ordered(s.facts, conditions, 0)));
  }
  imply_order(s, key, row->position);
  return Implied{std::move(key), row->position};
}

void imply_order(Session& s, const kb::NameList& key, Position position) {
  const auto& orders = s.facts.all<kb::ordered>();
  for (auto it = orders.begin(); it != orders.end();)
    it = it->key == key ? s.facts.retract_fact<kb::ordered>(it) : std::next(it);
  if (position == Position::front)
    s.facts.assert_first(kb::ordered{key});
  else
    s.facts.assert_last(kb::ordered{key});
}

bool any_ordered(const kb::FactStore& facts, const kb::NameLists& keys) {
  for (const auto& key : keys)
    if (caserun::is_ordered(facts, key)) return true;
  return false;
}

bool all_ordered(const kb::FactStore& facts, const kb::NameLists& keys) {
  if (keys.empty()) return false;
  for (const auto& key : keys)
    if (!caserun::is_ordered(facts, key)) return false;
  return true;
}

int count_ordered(const kb::FactStore& facts, const kb::NameLists& keys, int start) {
  int count = start;
  for (const auto& key : keys)
    if (caserun::is_ordered(facts, key)) ++count;
  return count;
}

}  // namespace eval
