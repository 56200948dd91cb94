// The case discussion and the critique of every order, on the chart.
#pragma once

#include "console/session.h"

namespace eval {

void sort_orders(console::Session& s);
void chart_discussion_and_critique(console::Session& s);
void show_discussion(console::Session& s);

}  // namespace eval
