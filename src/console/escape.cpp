#include "console/escape.h"

#include "console/named_windows.h"
#include "console/utilities.h"

namespace console {

void escape_dialogue(Session& s) {
  const Colour warning = lookup_colour(s, "warning");
  s.con.make_window(notice_window, warning.second, warning.first, "", 10, 22, 6, 36);
  s.con.set_cursor(0, 0);
  s.con.write_text("    You pressed the ESCAPE key.");
  s.con.set_cursor(2, 0);
  s.con.write_text("    Do you wish to abandon this");
  s.con.set_cursor(3, 0);
  s.con.write_text("     case now?  (press Y or N)");
  sound_effect(s, 50, 120);
  if (s.observer)
    s.observer->question_shown(s, "You pressed the ESCAPE key. Do you wish to abandon this case now?", {"Y", "N"});
  s.con.flush_keys();
  const Key key = s.con.read_key();
  s.con.remove_window();
  if (key == Key::ch('Y') || key == Key::ch('y')) abandon_case(s);
}

void abandon_case(Session& s) {
  close_windows_to_base(s.con);
  const kb::prog_status old = s.facts.first_fact<kb::prog_status>().value_or(kb::prog_status{});
  s.facts.retract_first<kb::prog_status>([](const auto&) { return true; });
  s.facts.assert_last(kb::prog_status{old.case_no, 1, "newcase", 1});
  const auto mark = s.facts.first_fact<kb::backtrack>();
  throw AbandonSignal{mark ? mark->mark : 0};
}

}  // namespace console
