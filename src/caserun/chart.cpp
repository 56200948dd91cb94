#include "caserun/chart.h"

#include <algorithm>

#include "caserun/orders.h"
#include "caserun/text_store.h"
#include "console/escape.h"
#include "console/named_windows.h"
#include "console/utilities.h"

namespace caserun {

using console::Key;
using console::KeyKind;

namespace {

kb::chart_posn position(const Session& s) { return s.facts.first_fact<kb::chart_posn>().value_or(kb::chart_posn{}); }

void set_position(Session& s, int count, int top, int bottom) {
  s.facts.set_single(kb::chart_posn{count, top, bottom});
}

// The text of chart line n, or none. Lines are numbered from 1 as they are
// added and only removed all together, so line n is the n-th chart fact:
// it is looked for there first, and among all of them only when a chart
// was filled some other way.
const kb::Text* chart_text(const Session& s, int n) {
  const auto& lines = s.facts.all<kb::chart>();
  if (n >= 1 && static_cast<std::size_t>(n) <= lines.size() && lines[static_cast<std::size_t>(n) - 1].number == n)
    return &lines[static_cast<std::size_t>(n) - 1].text;
  for (const kb::chart& line : lines)
    if (line.number == n) return &line.text;
  return nullptr;
}

// Two short tones when a move would go past either end of the chart.
void end_of_chart_test(Session& s, Direction direction) {
  const kb::chart_posn at = position(s);
  const bool can_move = direction == Direction::down ? at.count > at.bottom : at.top > 1;
  if (can_move) return;
  console::sound_effect(s, 7, 200);
  console::sound_effect(s, 7, 400);
}

void move(Session& s, Direction direction, int n) {
  end_of_chart_test(s, direction);
  scroll_chart_by(s, direction, n);
}

}  // namespace

void reset_chart(Session& s) {
  s.facts.retract_all<kb::chart>();
  set_position(s, 0, 1, 1);
}

bool add_chart_line(Session& s, const std::string& text) {
  const auto at = s.facts.first_fact<kb::chart_posn>();
  if (!at) return false;
  const int count = at->count + 1;
  s.facts.assert_last(kb::chart{count, text});
  set_position(s, count, at->top, at->bottom);
  return true;
}

void add_text_to_chart(Session& s, const kb::NameList& key) {
  for (const kb::Text& line : text_lines(s.facts, key)) add_chart_line(s, line);
}

void clear_pending_line(Session& s) { s.facts.retract_all<kb::chart_line>(); }

bool write_chart_row(Session& s, int n) {
  const auto text = chart_text(s, n);
  if (!text) return false;
  const int width = s.con.inner_width();
  const int row = s.con.get_cursor().first;
  s.con.write_field(row, 0, width - 1, *text);
  s.con.set_cursor(row, width - 1);
  return true;
}

void redraw_chart(Session& s) {
  s.con.clear_window();
  const int height = s.con.inner_height();
  int last = 0;
  for (int i = 1; i <= height; ++i) {
    s.con.set_cursor(i - 1, 0);
    if (!write_chart_row(s, i)) break;
    last = i;
  }
  if (const auto at = s.facts.first_fact<kb::chart_posn>()) set_position(s, at->count, 1, last);
}

void scroll_chart(Session& s, Direction direction) {
  const kb::chart_posn at = position(s);
  // Only the row scrolled in is written: the console moves the others.
  if (direction == Direction::down) {
    if (at.count <= at.bottom) return;
    s.con.scroll_window(1, 0);
    s.con.set_cursor(s.con.inner_height() - 1, 0);
    write_chart_row(s, at.bottom + 1);
    set_position(s, at.count, at.top + 1, at.bottom + 1);
  } else {
    if (at.top <= 1) return;
    s.con.scroll_window(-1, 0);
    s.con.set_cursor(0, 0);
    write_chart_row(s, at.top - 1);
    set_position(s, at.count, at.top - 1, at.bottom - 1);
  }
}

void scroll_chart_by(Session& s, Direction direction, int n) {
  const kb::chart_posn at = position(s);
  const int height = s.con.inner_height();
  const int possible = direction == Direction::down ? at.count - at.bottom : at.top - 1;
  const int moves = std::clamp(n, 0, std::max(possible, 0));  // the rest would do nothing
  if (moves < height || at.bottom - at.top + 1 != height) {
    for (int i = 0; i < moves; ++i) scroll_chart(s, direction);
    return;
  }
  // Moving a full window by its height or more leaves none of its rows:
  // they are all written anew, as the single moves would leave them, the
  // cursor last on the row written last.
  const int shift = direction == Direction::down ? moves : -moves;
  s.con.scroll_window(height, 0);
  for (int i = 0; i < height; ++i) {
    const int row = direction == Direction::down ? i : height - 1 - i;
    s.con.set_cursor(row, 0);
    write_chart_row(s, at.top + shift + row);
  }
  set_position(s, at.count, at.top + shift, at.bottom + shift);
}

void scroll_chart_to(Session& s, const std::string& text) {
  // Line by line, the view stops at the end or at the first line at the
  // top that is missing or equal to text: found first, then moved to.
  const kb::chart_posn at = position(s);
  int moves = 0;
  for (; at.count > at.bottom + moves; ++moves) {
    const kb::Text* top = chart_text(s, at.top + moves);
    if (!top || *top == text) break;
  }
  scroll_chart_by(s, Direction::down, moves);
}

void browse_chart(Session& s) {
  console::open_status_line(s, "charttext");
  for (;;) {
    if (s.observer) s.observer->chart_waits(s);
    s.con.flush_keys();
    const Key key = s.con.read_key();
    const int height = s.con.inner_height();
    const kb::chart_posn at = position(s);
    const bool last_line_shown = at.count <= at.bottom;
    if (key == Key::f(10) || (key.kind == KeyKind::cr && last_line_shown)) break;
    switch (key.kind) {
      case KeyKind::down: move(s, Direction::down, 1); break;
      case KeyKind::up: move(s, Direction::up, 1); break;
      case KeyKind::cr:  // the last line is not on the screen yet: page on
      case KeyKind::pgdn: move(s, Direction::down, height); break;
      case KeyKind::pgup: move(s, Direction::up, height); break;
      case KeyKind::end: move(s, Direction::down, at.count); break;
      case KeyKind::home: move(s, Direction::up, at.count); break;
      case KeyKind::esc: console::escape_dialogue(s); break;
      case KeyKind::fkey:
        if (key.value == 1) show_advice(s, {"chart"});
        break;
      default: break;
    }
  }
  console::close_status_line(s);
}

void show_chart_section(Session& s, const std::string& heading, const std::function<void()>& shown) {
  s.con.select_window(console::chart_window);
  s.con.select_window(console::chart_text_window);
  redraw_chart(s);
  scroll_chart_to(s, heading);
  if (shown) shown();
  browse_chart(s);
}

}  // namespace caserun
