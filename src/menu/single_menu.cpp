#include "menu/single_menu.h"

#include <algorithm>

#include "base/numbers.h"
#include "console/escape.h"
#include "console/named_windows.h"
#include "console/utilities.h"

namespace menu {

using console::Colour;
using console::Key;
using console::KeyKind;

namespace {

enum class Placement { fixed, at_cursor, centred };

std::optional<Placement> placement_of(int row, int col) {
  if (row >= 0 && col >= 0) return Placement::fixed;
  if (row == -1) return Placement::at_cursor;
  if (col == -1) return Placement::centred;
  return std::nullopt;
}

std::optional<int> run_menu(Session& s, int row, int col, int number, const kb::NameList& path,
                            const kb::NameList& items, const kb::Name& title, int start, const AdviceAction& advice,
                            bool keep_window, const std::string& status = "menu_status") {
  const auto window = open_menu_window(s, row, col, number, items, title);
  if (!window) return std::nullopt;
  const bool drawn = s.facts.any_fact<kb::window_text>([&](const kb::window_text& t) { return t.name == status; });
  console::open_status_line(s, "menu", drawn ? status : "menu_status");
  // The only menus opened at the cursor are an order's follow-up questions.
  console::MenuView view{placement_of(row, col) == Placement::at_cursor ? console::MenuView::Kind::question
                                                                        : console::MenuView::Kind::choice,
                         console::display_text(s.facts, title),
                         console::display_texts(s.facts, items),
                         {},
                         1};
  const int choice = menu_loop(s, MenuMode::cont, start_index(start, window->count), path, items, window->count,
                               window->w, advice, view);
  console::close_status_line(s);
  if (!keep_window) s.con.remove_window();
  return choice;
}

}  // namespace

std::optional<int> menu_choose(Session& s, int row, int col, int number, const kb::NameList& path,
                               const kb::NameList& items, const kb::Name& title, int start, const AdviceAction& advice,
                               const std::string& status) {
  return run_menu(s, row, col, number, path, items, title, start, advice, false, status);
}

std::optional<int> menu_choose_keep(Session& s, int row, int col, int number, const kb::NameList& path,
                                    const kb::NameList& items, const kb::Name& title, int start,
                                    const AdviceAction& advice) {
  return run_menu(s, row, col, number, path, items, title, start, advice, true);
}

std::optional<MenuWindow> open_menu_window(Session& s, int row, int col, int number, const kb::NameList& items,
                                           const kb::Name& title) {
  const auto placement = placement_of(row, col);
  if (!placement) return std::nullopt;
  const Colour colour = console::lookup_colour(s, *placement == Placement::at_cursor ? "menu_sub" : "menu");

  const std::string title_text = console::display_text(s.facts, title);
  const auto item_texts = console::display_texts(s.facts, items);
  // The width comes from the title's name, not its display text: a longer
  // display text is cut by the frame.
  const int w = std::max(static_cast<int>(title.size()) + 4, console::longest_text(item_texts, 0));
  const int count = static_cast<int>(items.size());
  if (count <= 0) return std::nullopt;
  const int height = count + 2, width = w + 4;

  switch (*placement) {
    case Placement::fixed:
      s.con.make_window(number, colour.first, colour.first, title_text, row, col, height, width);
      break;
    case Placement::at_cursor:
      console::open_window_at_cursor(s, number, colour.first, colour.second, title_text, height, width);
      break;
    case Placement::centred:
      s.con.make_window(number, colour.first, colour.first, title_text, row,
                        base::real_to_int((console::screen_cols - width) / 2.0), height, width);
      break;
  }
  console::write_lines(s.con, 0, w, item_texts);
  return MenuWindow{w, count};
}

int menu_loop(Session& s, MenuMode mode, int index, const kb::NameList& path, const kb::NameList& items, int count,
              int w, const AdviceAction& advice, console::MenuView& view) {
  for (;;) {
    const Colour colour = console::lookup_colour(s, "menu");
    const kb::Name item = console::nth_item(items, index + 1).value_or(kb::Name());
    switch (mode) {
      case MenuMode::cont: {
        const MenuAction action =
            await_menu_key(s, colour, index, count, w, 1, console::display_text(s.facts, item), view);
        mode = action.mode;
        index = action.index;
        break;
      }
      case MenuMode::advice:
        show_entry_advice(s, colour, index, w, path, item, advice);
        mode = MenuMode::cont;
        break;
      case MenuMode::selection: s.con.set_field_attr(index, 1, w, colour.second); return index + 1;
    }
  }
}

void show_entry_advice(Session& s, const Colour& colour, int index, int w, const kb::NameList& path,
                       const kb::Name& item, const AdviceAction& advice) {
  s.con.set_field_attr(index, 1, w, colour.second);
  if (advice) advice(s, console::append_lists(path, {item}));
}

int start_index(int start, int count) { return std::min(std::max(0, start - 1), count - 1); }

MenuAction await_menu_key(Session& s, const Colour& colour, int index, int count, int w, int text_col,
                          const std::string& text, console::MenuView& view) {
  s.con.set_field_attr(index, 1, w, colour.third);
  s.con.set_cursor(index, std::min(static_cast<int>(text.size()) + text_col, s.con.inner_width() - 1));
  view.highlighted = index + 1;
  if (s.observer) s.observer->menu_waits(s, view);
  s.con.flush_keys();
  const MenuAction action = menu_key_action(s, s.con.read_key(), count, index);
  // The old row goes back to normal even when the bar stays: the next round
  // paints it again.
  s.con.set_field_attr(index, 1, w, colour.first);
  return action;
}

MenuAction menu_key_action(Session& s, const Key& key, int count, int index) {
  switch (key.kind) {
    case KeyKind::esc:
      console::escape_dialogue(s);  // returns only when the case is not abandoned
      return {index, MenuMode::cont};
    case KeyKind::fkey:
      if (key.value == 1) return {index, MenuMode::advice};
      if (key.value == 10) return {count - 1, MenuMode::selection};
      return {index, MenuMode::cont};
    case KeyKind::cr: return {index, MenuMode::selection};
    case KeyKind::up: return {index > 0 ? index - 1 : index, MenuMode::cont};
    case KeyKind::down: return {index + 1 < count ? index + 1 : index, MenuMode::cont};
    case KeyKind::end:
    case KeyKind::pgdn: return {count - 1, MenuMode::cont};
    case KeyKind::home:
    case KeyKind::pgup: return {0, MenuMode::cont};
    default: return {index, MenuMode::cont};
  }
}

}  // namespace menu
