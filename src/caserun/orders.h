// The orders stage: category menus per frame, item menus, follow-up
// questions, result and advice pop-ups, and the chart blocks of orders.
#pragma once

#include <functional>

#include "console/session.h"
#include "menu/multi_menu.h"

namespace caserun {

using console::Session;

void run_orders(Session& s);
void run_frame(Session& s, const kb::NameList& entries);
void open_category(Session& s, const kb::Name& entry);
// Called by the item menu for an item row.
void record_order(Session& s, const kb::NameList& prefix, const kb::Name& item);
void ask_sub_choices(Session& s, const kb::NameList& key);
void show_result(Session& s, const kb::NameList& key);
// Advice for key, shortened to the nearest key that has a text.
void show_advice_text(Session& s, const kb::NameList& key, const std::function<void()>& shown = {});
// The same, asked for with F1: whoever keeps the records hears of it.
void show_advice(Session& s, const kb::NameList& key);

bool is_ordered(const kb::FactStore& facts, const kb::NameList& key);

// What the item menu's entries do in a case run: advice, the ordered marks,
// record_order, and the orders section of the chart.
menu::ItemMenuActions item_menu_actions();

}  // namespace caserun
