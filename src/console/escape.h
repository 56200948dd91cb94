// The escape dialogue and the abandoning of a case, which ends the current
// pass of the main loop from whatever depth.
#pragma once

#include "console/session.h"

namespace console {

// Thrown by abandon_case; main_loop catches it for the pass that owns mark.
struct AbandonSignal {
  int mark = 0;
};

// Asks whether to abandon the case; returns unless the answer is Y or y.
void escape_dialogue(Session& s);
[[noreturn]] void abandon_case(Session& s);

}  // namespace console
