#include "app/program.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "app/title.h"

namespace app {

void start_program(console::Session& s) {
  install_dialogue(s);
  load_fixed_files(s);
  show_title(s);
  main_loop(s);
}

}  // namespace app
