#include "caserun/orders.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "caserun/case_files.h"
#include "caserun/chart.h"
#include "caserun/text_store.h"
#include "console/named_windows.h"
#include "console/utilities.h"
#include "menu/multi_menu.h"
#include "menu/single_menu.h"

namespace caserun {

using console::append_lists;
using console::display_text;

namespace {

// An order of the learner's own: one `ordered` fact, and word to whoever
// keeps the records.
void give_order(Session& s, const kb::NameList& key) {
  s.facts.assert_last(kb::ordered{key});
  if (s.observer) s.observer->order_given(s, key);
}

using console::advice_window;
using console::category_menu_window;
using console::item_menu_window;
using console::menu_top_row;
using console::most_menu_entries;
using console::popup_page_lines;
using console::popup_text_width;
using console::popup_width;
using console::result_window;

const std::string orders_heading = "ORDERS AND RESULTS:";

// A menu longer than the screen holds is the author's to shorten, so the
// report names the file.

void check_menu_fits(Session& s, const kb::NameList& entries, const std::string& what) {
  if (static_cast<int>(entries.size()) <= most_menu_entries) return;
  throw base::FatalError(base::err_window_outside,
                         what + " has " + std::to_string(entries.size()) + " entries; at most " +
                             std::to_string(most_menu_entries) + " fit the screen",
                         case_file_name(s.facts));
}

void set_menu_position(Session& s, int position) {
  kb::prog_status status = s.facts.first_fact<kb::prog_status>().value_or(kb::prog_status{});
  status.menu_pos = static_cast<kb::Int>(position);
  s.facts.set_single(status);
}

// The text in a pop-up at the cursor, a page at a time; each key shows the
// next page and the key on the last page closes it.
void show_popup(Session& s, const CopiedLines& lines, int number, const std::string& name, const std::string& title,
                const std::function<void()>& shown = {}) {
  const console::Colour colour = console::lookup_colour(s, name);
  const int rows = std::min(static_cast<int>(lines.size()), popup_page_lines);
  console::open_window_at_cursor(s, number, colour.first, colour.second, title, rows + 2, popup_width);
  console::paint_picture(s, name);
  console::open_status_line(s, name);
  for (std::size_t first = 0; first < lines.size(); first += popup_page_lines) {
    for (int i = 0; i < rows; ++i) {
      const std::size_t at = first + i;
      s.con.write_field(i, 1, popup_text_width, at < lines.size() ? lines[at] : std::string_view());
    }
    if (first == 0 && shown) shown();
    s.con.flush_keys();
    s.con.read_key();
  }
  console::close_status_line(s);
  s.con.remove_window();
}

// Writes an answer after the cursor on its row of the current window. The
// row ends before the window's right margin: what does not fit is cut, so
// the cursor never leaves the window.
void write_on_row(console::Console& con, const std::string& text) {
  const auto [row, col] = con.get_cursor();
  const int room = std::max(0, con.inner_width() - 1 - col);
  const int length = std::min(static_cast<int>(text.size()), room);
  if (length > 0) con.write_field(row, col, length, text);
  con.set_cursor(row, col + length);
}

void append_to_pending_line(Session& s, const std::string& text) {
  const auto pending = s.facts.first_fact<kb::chart_line>();
  s.facts.set_single(kb::chart_line{(pending ? pending->text.str() : std::string()) + text});
}

}  // namespace

bool is_ordered(const kb::FactStore& facts, const kb::NameList& key) { return facts.has_ordered(key); }

menu::ItemMenuActions item_menu_actions() {
  return {show_advice, is_ordered, record_order, [](Session& s) { show_chart_section(s, orders_heading); }};
}

void run_orders(Session& s) {
  add_chart_line(s, orders_heading);
  // A copy: the frames stay as they are, but the walk must not depend on it.
  const std::vector<kb::frame> frames(s.facts.all<kb::frame>().begin(), s.facts.all<kb::frame>().end());
  for (const kb::frame& frame : frames) run_frame(s, frame.entries);
  add_text_to_chart(s, {"line"});
}

void run_frame(Session& s, const kb::NameList& entries) {
  // A frame without entries has no menu to show: it is skipped.
  if (entries.empty()) return;
  if (entries.size() == 1) {
    open_category(s, entries.front());
    return;
  }
  check_menu_fits(s, entries, "a category menu");
  const int count = static_cast<int>(entries.size());
  for (;;) {
    const int start = s.facts.first_fact<kb::prog_status>().value_or(kb::prog_status{}).menu_pos;
    const auto choice =
        menu::menu_choose_keep(s, menu_top_row, 1, category_menu_window, {}, entries, "", start, show_advice);
    if (!choice) return;
    open_category(s, entries[*choice - 1]);
    s.con.remove_window_by_number(category_menu_window);
    set_menu_position(s, *choice);
    if (*choice == count) {
      set_menu_position(s, 1);
      return;
    }
  }
}

void open_category(Session& s, const kb::Name& entry) {
  if (entry == "review") {
    show_chart_section(s, orders_heading);
    // A frame of the single entry "review" has no category menu to go back to.
    if (s.con.window_open(category_menu_window)) s.con.select_window(category_menu_window);
    return;
  }
  const kb::NameList path{entry};
  // A category whose item list is empty, or that has none, does nothing.
  if (s.facts.any_fact<kb::available>([&](const kb::available& a) { return a.path == path && a.items.empty(); }))
    return;
  const auto items = s.facts.first_fact<kb::available>([&](const kb::available& a) { return a.path == path; });
  if (!items) return;
  check_menu_fits(s, items->items, "the item menu of \"" + entry + "\"");
  menu::menu_choose_many(s, menu_top_row, console::item_menu_col, item_menu_window, path, items->items, entry, 0,
                         item_menu_actions());
}

void record_order(Session& s, const kb::NameList& prefix, const kb::Name& item) {
  const kb::NameList key = append_lists(prefix, {item});
  if (is_ordered(s.facts, key)) {
    show_advice_text(s, {"already_ordered"});
    return;
  }
  give_order(s, key);
  show_result(s, key);
  clear_pending_line(s);
  s.facts.assert_last(kb::chart_line{display_text(s.facts, item)});
  ask_sub_choices(s, key);
  const auto pending = s.facts.first_fact<kb::chart_line>();
  add_chart_line(s, pending ? pending->text.str() : display_text(s.facts, item));
  add_text_to_chart(s, append_lists({"result"}, key));
}

void ask_sub_choices(Session& s, const kb::NameList& key) {
  // An item [C, I] asks its questions in window 12, an answer [C, I, Q, A]
  // its second-level questions in window 13; there is no third level.
  int window = 0;
  if (key.size() == 2)
    window = console::first_question_window;
  else if (key.size() == 4)
    window = console::second_question_window;
  else
    return;

  std::vector<kb::available> questions;
  for (const kb::available& a : s.facts.all<kb::available>())
    if (a.path.size() == key.size() + 1 && std::equal(key.begin(), key.end(), a.path.begin())) questions.push_back(a);

  for (const kb::available& question : questions) {
    const auto choice =
        menu::menu_choose(s, -1, -1, window, question.path, question.items, question.path.back(), 0, show_advice);
    if (!choice) continue;  // a question without answers cannot be asked
    const kb::Name& answer = question.items[*choice - 1];
    const kb::NameList answer_key = append_lists(question.path, {answer});
    give_order(s, answer_key);
    show_result(s, answer_key);
    const std::string text = " " + display_text(s.facts, answer);
    append_to_pending_line(s, text);
    write_on_row(s.con, text);
    ask_sub_choices(s, answer_key);
  }
}

void show_result(Session& s, const kb::NameList& key) {
  const kb::NameList text_key = append_lists({"result"}, key);
  if (!has_text(s.facts, text_key)) return;
  // Copied: the pop-up waits for keys, and the lines must outlive whatever
  // happens meanwhile.
  CopiedLines lines;
  copy_text_lines(s.facts, text_key, lines);
  show_popup(s, lines, result_window, "result", "Result", [&] {
    if (s.observer) s.observer->result_shown(s, key);
  });
}

void show_advice_text(Session& s, const kb::NameList& key, const std::function<void()>& shown) {
  const auto text_key = nearest_text_key(s.facts, append_lists({"advice"}, key));
  if (!text_key) return;
  CopiedLines lines;
  copy_text_lines(s.facts, *text_key, lines);
  show_popup(s, lines, advice_window, "advice", "Advice", shown);
}

void show_advice(Session& s, const kb::NameList& key) {
  show_advice_text(s, key, [&] {
    if (s.observer) s.observer->advice_shown(s, key);
  });
}

}  // namespace caserun
