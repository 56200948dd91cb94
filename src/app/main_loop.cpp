#include "app/main_loop.h"

#include "app/case_selection.h"
#include "app/exit_menu.h"
#include "app/what_next.h"
#include "caserun/case_files.h"
#include "caserun/chart.h"
#include "caserun/orders.h"
#include "caserun/presentation.h"
#include "console/escape.h"
#include "console/named_windows.h"
#include "console/utilities.h"
#include "eval/critique.h"
#include "eval/rules.h"
#include "eval/score_display.h"
#include "eval/scoring.h"

namespace app {

void main_loop(Session& s) {
  for (int pass = 0;; ++pass) {
    // The mark only has to tell passes apart.
    const auto mark = static_cast<kb::Int>(pass % 30000 + 1);
    s.facts.retract_all<kb::backtrack>();
    s.facts.assert_first(kb::backtrack{mark});
    try {
      run_pass(s);
    } catch (const console::AbandonSignal& signal) {
      if (signal.mark != mark) throw;
      if (s.observer) s.observer->part_ended(s, console::PartEnd::abandoned);
    }
  }
}

void run_pass(Session& s) {
  prepare_pass(s);
  console::close_windows_to_base(s.con);
  dispatch_mode(s);
  caserun::load_case_part(s);
  if (s.observer) s.observer->part_started(s);
  caserun::show_presentation(s);
  caserun::run_orders(s);
  eval::show_review_notice(s);
  eval::apply_rules(s);
  eval::sort_orders(s);
  eval::chart_discussion_and_critique(s);
  if (!eval::score_part(s)) return;
  if (s.observer) s.observer->part_scored(s);
  if (!eval::show_score(s)) return;
  eval::show_discussion(s);
  what_next(s);
}

void prepare_pass(Session& s) {
  const int warning = console::lookup_colour(s, "warning").first;
  s.con.make_window(console::notice_window, warning, warning, "", console::notice_box);
  s.con.set_cursor(1, 1);
  s.con.write_text("One moment please");
  s.con.update_screen();
  s.con.hide_cursor();
  caserun::reset_chart(s);
  s.facts.retract_all(kb::Group::case_db);
  s.facts.retract_all(kb::Group::text_db);
  s.facts.retract_all(kb::Group::orders_db);
  s.facts.assert_last(kb::t{{"advice", "case"}, "Move highlighting bar to case,"});
  s.facts.assert_last(kb::t{{"advice", "case"}, "     then press ENTER!"});
  s.con.show_cursor();
  s.con.remove_window();
}

void dispatch_mode(Session& s) {
  const auto status = s.facts.first_fact<kb::prog_status>();
  if (status && status->mode != "newcase") return;
  if (!select_case(s)) exit_menu(s);
}

}  // namespace app
