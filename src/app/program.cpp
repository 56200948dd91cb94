#include "app/program.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "app/title.h"
#include "console/platform.h"

namespace app {

namespace {

[[noreturn]] void run_program(console::Session& s, std::optional<CasePart> play, bool titles) {
  require_case_set(s);
  install_dialogue(s);
  load_fixed_files(s);
  if (play) {
    // As when "Go to Next Part" chose it: the first pass plays the part.
    s.facts.retract_all<kb::prog_status>();
    s.facts.assert_last(
        kb::prog_status{static_cast<kb::Int>(play->case_no), static_cast<kb::Int>(play->part), "newpart", 1});
  } else if (titles) {
    show_title(s);
  }
  main_loop(s);
}

}  // namespace

void start_program(console::Session& s, std::optional<CasePart> play, bool titles) {
  try {
    run_program(s, play, titles);
  } catch (const console::ProgramExit&) {
    // The records keep what the part has, whichever way the program ends.
    if (s.observer) s.observer->program_ending(s);
    throw;
  }
}

}  // namespace app
