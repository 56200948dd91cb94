// The highlight-bar menu with one choice: fixed, centred or at the cursor.
#pragma once

#include <functional>
#include <optional>

#include "console/key.h"
#include "console/named_windows.h"
#include "console/session.h"

namespace menu {

using console::Session;

enum class MenuMode { cont, advice, selection };

// What F1 does on an entry, given by the menu's caller: it gets the entry's
// key (the menu's path, then the entry). An empty action does nothing.
using AdviceAction = std::function<void(Session&, const kb::NameList& key)>;

struct MenuWindow {
  int w = 0;      // width of the entry fields
  int count = 0;  // number of entries
};

struct MenuAction {
  int index = 0;
  MenuMode mode = MenuMode::cont;
};

// Shows the menu and returns the chosen position (from 1); none when the
// items are empty or the placement fits no case. Row -1 opens it at the
// cursor; Col -1 with Row >= 0 centres it. The status line shows the
// picture `status`, or "menu_status" where the window files lack it.
std::optional<int> menu_choose(Session& s, int row, int col, int number, const kb::NameList& path,
                               const kb::NameList& items, const kb::Name& title, int start, const AdviceAction& advice,
                               const std::string& status = "menu_status");
// The same, but the menu window stays open and current, the chosen row
// painted in the chosen-row attribute.
std::optional<int> menu_choose_keep(Session& s, int row, int col, int number, const kb::NameList& path,
                                    const kb::NameList& items, const kb::Name& title, int start,
                                    const AdviceAction& advice);

std::optional<MenuWindow> open_menu_window(Session& s, int row, int col, int number, const kb::NameList& items,
                                           const kb::Name& title);
// `view` is what the observer is told the menu shows.
int menu_loop(Session& s, MenuMode mode, int index, const kb::NameList& path, const kb::NameList& items, int count,
              int w, const AdviceAction& advice, console::MenuView& view);
// F1 on row index of either menu: the row painted in the chosen-row
// attribute while the advice for the entry's key shows.
void show_entry_advice(Session& s, const console::Colour& colour, int index, int w, const kb::NameList& path,
                       const kb::Name& item, const AdviceAction& advice);
// The row a menu opens on: start (from 1) moved into the entries.
int start_index(int start, int count);
// One round of a menu waiting for a key, shared by both menus: the bar on
// row index, the cursor just after the entry's text (text_col is where the
// text starts; never past the window's edge), the key read and acted on,
// and the row back to normal. The observer is told of `view` with the
// bar's entry highlighted, before the key is read.
MenuAction await_menu_key(Session& s, const console::Colour& colour, int index, int count, int w, int text_col,
                          const std::string& text, console::MenuView& view);
// The keys shared by both menus. Escape runs the escape dialogue first.
MenuAction menu_key_action(Session& s, const console::Key& key, int count, int index);

}  // namespace menu
