#include "menu/multi_menu.h"

#include <algorithm>
#include <string>

#include "console/named_windows.h"
#include "console/screen_layout.h"
#include "console/utilities.h"

namespace menu {

using console::Colour;

namespace {

// Inner columns of a row: the mark, then the text from here.
constexpr int mark_column = 1;
constexpr int text_column = 3;

std::string mark_text(std::uint8_t mark) { return std::string(1, static_cast<char>(mark)); }

}  // namespace

std::optional<int> menu_choose_many(Session& s, int row, int col, int number, const kb::NameList& path,
                                    const kb::NameList& items, const kb::Name& title, int start,
                                    const ItemMenuActions& actions) {
  const auto window = open_many_window(s, row, col, number, path, items, title, actions);
  if (!window) return std::nullopt;
  console::open_status_line(s, "menu_mult");
  many_loop(s, MenuMode::cont, start_index(start, window->count), number, path, items, window->count, window->w,
            actions, title);
  console::close_status_line(s);
  s.con.remove_window();
  return window->count;
}

std::optional<MenuWindow> open_many_window(Session& s, int row, int col, int number, const kb::NameList& path,
                                           const kb::NameList& items, const kb::Name& title,
                                           const ItemMenuActions& actions) {
  const Colour colour = console::lookup_colour(s, "menu_mult");
  const int width = console::centred_menu_width(col);
  const int count = static_cast<int>(items.size());
  if (count <= 0) return std::nullopt;
  const int w = width - 4, height = count + 2;
  s.con.make_window(number, colour.first, colour.first, console::display_text(s.facts, title), row, col, height, width);
  write_marked_items(s, 0, w - 2, path, items, actions);
  return MenuWindow{w, count};
}

void write_marked_items(Session& s, int row, int length, const kb::NameList& path, const kb::NameList& items,
                        const ItemMenuActions& actions) {
  // Texts longer than the row are cut at the window's edge.
  const int text_length = std::min(length, s.con.inner_width() - text_column);
  for (const auto& item : items) {
    const bool ordered = actions.is_ordered && actions.is_ordered(s.facts, console::append_lists(path, {item}));
    s.con.write_field(row, mark_column, 1, mark_text(ordered ? mark_ordered : mark_unordered));
    if (text_length > 0) s.con.write_field(row, text_column, text_length, console::display_text(s.facts, item));
    ++row;
  }
}

int many_loop(Session& s, MenuMode mode, int index, int number, const kb::NameList& path, const kb::NameList& items,
              int count, int w, const ItemMenuActions& actions, const kb::Name& title) {
  console::MenuView view{console::MenuView::Kind::items,
                         console::display_text(s.facts, title),
                         console::display_texts(s.facts, items),
                         {},
                         1};
  for (;;) {
    const Colour colour = console::lookup_colour(s, "menu_mult");
    const kb::Name item = console::nth_item(items, index + 1).value_or(kb::Name());
    switch (mode) {
      case MenuMode::cont: {
        // The marks as they are now: an order since the last key adds one.
        view.ordered.clear();
        for (const auto& entry : items)
          view.ordered.push_back(actions.is_ordered &&
                                 actions.is_ordered(s.facts, console::append_lists(path, {entry})));
        // A text cut at the edge puts the cursor in the margin.
        const MenuAction action =
            await_menu_key(s, colour, index, count, w, text_column, console::display_text(s.facts, item), view);
        mode = action.mode;
        index = action.index;
        break;
      }
      case MenuMode::selection:
        // The last two entries act by position, whatever their names.
        if (index == count - 2) {
          if (actions.show_chart) actions.show_chart(s);
          s.con.select_window(number);  // the menu in front again
        } else if (index == count - 1) {
          return count;
        } else {
          s.con.write_field(index, mark_column, 1, mark_text(mark_ordered));
          s.con.set_field_attr(index, 1, w, colour.second);
          if (actions.order) actions.order(s, path, item);
        }
        mode = MenuMode::cont;
        break;
      case MenuMode::advice:
        show_entry_advice(s, colour, index, w, path, item, actions.advice);
        mode = MenuMode::cont;
        break;
    }
  }
}

}  // namespace menu
