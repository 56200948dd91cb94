// The program as a whole: start-up, the title screens and the main loop.
#pragma once

#include <optional>

#include "console/session.h"

namespace app {

// A case number and a part number, as the catalogue counts them.
struct CasePart {
  int case_no = 0;
  int part = 1;
};

// The program's entry: start-up, the title screens, then the main loop. It
// never returns: the program ends from the exit menu. With a part to play
// it starts there, without the title screens and the catalogue; without
// `titles` it starts at the catalogue.
[[noreturn]] void start_program(console::Session& s, std::optional<CasePart> play = std::nullopt, bool titles = true);

}  // namespace app
