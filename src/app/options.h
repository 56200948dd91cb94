// The program's options. They are rows of one table, so that an option is
// added in one place and --help lists it; every argument that is no option
// keeps its old meaning (ask the installation questions again).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/program.h"

namespace app {

struct Options {
  std::string cases_dir;         // empty: the case set of the current directory
  std::optional<CasePart> play;  // start at this part, without titles and catalogue
  bool no_editors = false;       // the way out never leads to an editor or a shell
  bool no_titles = false;        // start at the catalogue, without the title screens
  std::string record_db;         // keep the learner records here (a SQLite file or a postgresql:// URI)
  std::string learner;           // the learner's name in the records; empty: the user's login name
  std::string case_set;          // the case set's name in the records; empty: none given
  bool help = false, version = false;
  std::vector<std::string> other_arguments;
};

// The options of the command line (argv[0] is the program's name). A
// usage error gives none and its message.
std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error);

// The option lines of --help, from the table.
std::string option_help();

}  // namespace app
