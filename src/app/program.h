#pragma once

#include "console/session.h"

namespace app {

// The program's entry: start-up, the title screens, then the main loop. It
// never returns: the program ends from the exit menu.
[[noreturn]] void start_program(console::Session& s);

}  // namespace app
