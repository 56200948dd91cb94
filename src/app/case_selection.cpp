#include "app/case_selection.h"

#include "base/fatal_error.h"
#include "console/named_windows.h"
#include "console/utilities.h"

namespace app {

using console::Key;
using console::KeyKind;

bool catalogue_entry_exists(const kb::FactStore& facts, int n) {
  return facts.any_fact<kb::case_avail>([&](const kb::case_avail& c) { return c.number == n; });
}

bool select_case(Session& s) {
  draw_drawers(s, 0);
  const auto status = s.facts.first_fact<kb::prog_status>();
  const int current = status ? status->case_no : 0;
  console::open_status_line(s, "pointer");
  const int chosen = move_pointer(s, current);
  console::close_status_line(s);
  console::close_windows_to_base(s.con);
  if (s.facts.any_fact<kb::case_avail>([&](const kb::case_avail& c) { return c.number == chosen && c.parts == 0; }))
    return false;
  s.facts.set_single(kb::prog_status{static_cast<kb::Int>(chosen), 1, "newcase", 1});
  return true;
}

void draw_drawers(Session& s, int n) {
  // Drawn one after the other, a tenth of a second apart, from the top right
  // towards the bottom left.
  for (;; ++n) {
    if (!catalogue_entry_exists(s.facts, n)) {
      console::paint_picture(s, "drawer_front");
      return;
    }
    console::wait_seconds(s, 0.1);
    if (3 * n + 10 > console::screen_rows)  // the folder would leave the screen
      throw base::FatalError(base::err_window_outside,
                             "catalogue entry " + std::to_string(n) + ": only entries 0 to 5 fit the screen",
                             "MEDCASE.DBA");
    console::open_case_folder(s, n, console::outer_folder_window(n), console::inner_folder_window(n),
                              console::outer_folder_rect(n), console::inner_folder_rect(n));
  }
}

int move_pointer(Session& s, int n) {
  const int attr = console::lookup_colour(s, "pointer").first;
  // The catalogue as a menu of its titles, for the observer.
  console::MenuView view{console::MenuView::Kind::cases, "Cases", {}, {}, 1};
  for (int i = 0; catalogue_entry_exists(s.facts, i); ++i) view.entries.push_back(console::case_title(s.facts, i));
  for (;;) {
    s.con.make_window(console::pointer_window, attr, 0, "", console::pointer_rect(n));
    console::paint_picture(s, "pointer");
    view.highlighted = n + 1;
    if (s.observer) s.observer->menu_waits(s, view);
    s.con.flush_keys();
    const auto [next, chosen] = pointer_step(s.facts, s.con.read_key(), n);
    s.con.remove_window();
    if (chosen) return next;
    n = next;
  }
}

std::pair<int, bool> pointer_step(const kb::FactStore& facts, const Key& key, int n) {
  if (key == Key::of(KeyKind::down)) return {catalogue_entry_exists(facts, n + 1) ? n + 1 : n, false};
  if (key == Key::of(KeyKind::up)) return {n - 1 >= 0 ? n - 1 : n, false};
  if (key == Key::of(KeyKind::cr)) return {n, true};
  return {n, false};
}

}  // namespace app
