// The catalogue: a cascade of case folders and a pointer moved with the
// arrow keys.
#pragma once

#include <utility>

#include "console/key.h"
#include "console/session.h"

namespace app {

using console::Session;

// True when a case was chosen (prog_status then names it); false for the
// way-out entry, which leaves prog_status as it was.
bool select_case(Session& s);
void draw_drawers(Session& s, int n);
int move_pointer(Session& s, int n);
// The pointer's next entry, and whether it was chosen.
std::pair<int, bool> pointer_step(const kb::FactStore& facts, const console::Key& key, int n);

bool catalogue_entry_exists(const kb::FactStore& facts, int n);

}  // namespace app
