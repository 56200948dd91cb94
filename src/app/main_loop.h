// The main loop: one pass per part played, each starting afresh.
#pragma once

#include "console/session.h"

namespace app {

using console::Session;

[[noreturn]] void main_loop(Session& s);
// One pass: its steps in order; a step that fails ends the pass.
void run_pass(Session& s);
void prepare_pass(Session& s);
// Case selection when the progress fact asks for a new case.
void dispatch_mode(Session& s);

}  // namespace app
