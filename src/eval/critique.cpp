#include "eval/critique.h"

#include "caserun/chart.h"
#include "caserun/text_store.h"

namespace eval {

void sort_orders(console::Session& s) {
  // Menu by menu in the order of the top-level menus of the case file, and
  // within a menu in the order of the ordered list. Orders of no top-level
  // menu are left out: they are scored but not critiqued.
  for (const kb::available& menu : s.facts.all<kb::available>()) {
    if (menu.path.size() != 1) continue;
    const kb::Name& heading = menu.path.front();
    for (const kb::ordered& order : s.facts.all<kb::ordered>())
      if (!order.key.empty() && order.key.front() == heading) s.facts.assert_last(kb::sorted_order{order.key});
  }
}

void chart_discussion_and_critique(console::Session& s) {
  if (!caserun::add_chart_line(s, "CASE DISCUSSION:")) return;
  caserun::add_text_to_chart(s, {"discussion"});
  caserun::add_text_to_chart(s, {"line"});
  if (!caserun::add_chart_line(s, "CASE CRITIQUE:")) return;
  for (const kb::sorted_order& order : s.facts.all<kb::sorted_order>()) {
    kb::NameList key{"critique"};
    key.insert(key.end(), order.key.begin(), order.key.end());
    caserun::add_text_to_chart(s, key);
  }
}

void show_discussion(console::Session& s) {
  s.con.remove_window_by_number(console::part_status_window, 1);
  caserun::show_chart_section(s, "CASE DISCUSSION:", [&] {
    if (s.observer) s.observer->critique_shown(s);
  });
  s.con.remove_window_by_number(console::prof_window, 1);
}

}  // namespace eval
