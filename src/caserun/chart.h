// The chart: numbered lines, the view onto them in the chart text window,
// and the browser the learner reads it with.
#pragma once

#include <functional>
#include <string>

#include "console/session.h"

namespace caserun {

using console::Session;

enum class Direction { up, down };

void reset_chart(Session& s);
// Appends a line; false (nothing added) when the chart has no position fact.
bool add_chart_line(Session& s, const std::string& text);
void add_text_to_chart(Session& s, const kb::NameList& key);
void clear_pending_line(Session& s);
// Writes chart line n on the cursor row of the current window; false when
// the line does not exist.
bool write_chart_row(Session& s, int n);
void redraw_chart(Session& s);
void scroll_chart(Session& s, Direction direction);
void scroll_chart_by(Session& s, Direction direction, int n);
void scroll_chart_to(Session& s, const std::string& text);
void browse_chart(Session& s);
// Windows 21 and 22 to the front, redrawn from line 1, scrolled to heading,
// then browsed; `shown` is told once the heading is on the screen.
void show_chart_section(Session& s, const std::string& heading, const std::function<void()>& shown = {});

}  // namespace caserun
