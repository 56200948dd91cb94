// The orders stage: category menus per frame, item menus, follow-up
// questions, result and advice pop-ups, and the chart blocks of orders.
#pragma once

#include "console/session.h"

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
void show_advice(Session& s, const kb::NameList& key);

bool is_ordered(const kb::FactStore& facts, const kb::NameList& key);

}  // namespace caserun
