#pragma once

#include <string>

#include "console/session.h"

namespace app {

// The "What Next?" menu at the end of a part; leaves the next pass's task
// in prog_status.
void what_next(console::Session& s);
// false for "Print Chart", so that the menu is shown again.
bool apply_next_choice(console::Session& s, const std::string& item);

}  // namespace app
