// The item menu: many choices, each row marked when its item is ordered.
// The second-to-last entry opens the chart, the last one leaves.
#pragma once

#include <optional>

#include "menu/single_menu.h"

namespace menu {

constexpr std::uint8_t mark_ordered = 0xFB;    // check mark
constexpr std::uint8_t mark_unordered = 0xB0;  // light shade

// What the entries of the item menu do, given by its caller: the menu knows
// nothing of orders or of the chart.
struct ItemMenuActions {
  AdviceAction advice;                                                                  // F1 on an entry
  std::function<bool(const kb::FactStore&, const kb::NameList& key)> is_ordered;        // the mark of a row
  std::function<void(Session&, const kb::NameList& path, const kb::Name& item)> order;  // Enter on an item
  std::function<void(Session&)> show_chart;  // Enter on the second-to-last entry
};

// Runs the menu until the learner leaves through the last entry; returns
// the number of entries, or none for an empty list.
std::optional<int> menu_choose_many(Session& s, int row, int col, int number, const kb::NameList& path,
                                    const kb::NameList& items, const kb::Name& title, int start,
                                    const ItemMenuActions& actions);
std::optional<MenuWindow> open_many_window(Session& s, int row, int col, int number, const kb::NameList& path,
                                           const kb::NameList& items, const kb::Name& title,
                                           const ItemMenuActions& actions);
void write_marked_items(Session& s, int row, int length, const kb::NameList& path, const kb::NameList& items,
                        const ItemMenuActions& actions);
int many_loop(Session& s, MenuMode mode, int index, int number, const kb::NameList& path, const kb::NameList& items,
              int count, int w, const ItemMenuActions& actions, const kb::Name& title);

}  // namespace menu
