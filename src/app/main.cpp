// wardround: plays a case set in the terminal.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/play_recorder.h"
#include "app/program.h"
#include "app/program_events.h"
#include "app/startup.h"
#include "base/fatal_error.h"
#include "console/terminal_platform.h"

namespace {

constexpr int usage_status = 2;

std::string usage() {
  return std::string(
             "usage: wardround [--cases DIR] [--play CASE PART] [--no-titles] [--no-editors] [ANY OTHER ARGUMENT]\n"
             "Plays the clinical cases of a case set (MEDCASE.DBA, WINDOWS.DBA, CASE*.DBA, TEXT*.TXT), by default\n"
             "the one in the current directory. Any other argument asks the installation questions again.\n\n") +
         app::option_help() +
         "\nThe way out: choose the last drawer of the catalogue (from inside a case, Esc and Y first).\n"
         "At the request to enlarge a small terminal, q, Esc or Ctrl-C end the program.\n\n"
         "Environment: WARDROUND_PRINTER (file, or |command; default PRINTOUT.TXT),\n"
         "WARDROUND_TONES (auto, escape or off), WARDROUND_CHECK (the checker FACTEDIT runs),\n"
         "WARDROUND_EVENTS (1: what the program does, for wardround-serve's replays).\n"
         "The bundled cases are installed in " +
         app::installed_cases_dir + ",\na second set in " + app::installed_cases_dir + "-2. See wardround(6).\n";
}

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// The name a learner is recorded under when --learner is not given.
std::string login_name() {
  if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_name && *user->pw_name) return user->pw_name;
  if (const char* name = std::getenv("USER"); name && *name) return name;
  return "learner";
}

// The recorder of --record: it opens the database for each write, so a
// database that cannot be opened is said on the screen when the first
// part starts, and the parts are played anyway.
std::unique_ptr<app::PlayRecorder> recorder_of(const app::Options& options) {
  if (options.record_db.empty()) return nullptr;
  auto open = [location = options.record_db](std::string& error) {
    return records::open_record_store(location, error);
  };
  return std::make_unique<app::PlayRecorder>(open, options.learner.empty() ? login_name() : options.learner,
                                             options.case_set);
}

}  // namespace

int main(int argc, char** argv) {
  std::string usage_error;
  const auto options = app::parse_options(argc, argv, usage_error);
  if (!options) {
    std::fprintf(stderr, "wardround: %s\nTry 'wardround --help'.\n", usage_error.c_str());
    return usage_status;
  }
  if (options->help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("wardround %s\n", WARDROUND_VERSION);
    return 0;
  }
  if (!console::stdio_is_terminal()) {
    std::fputs("wardround needs a terminal: standard input and output must be a terminal\n", stderr);
    return 1;
  }

  int status = 0;
  std::optional<std::string> report;
  try {
    console::TerminalSettings settings;
    settings.command_line = joined(options->other_arguments);
    if (!options->cases_dir.empty()) settings.case_dir = options->cases_dir;
    settings.own_files = {app::install_file, app::unsaved_records_file};
    settings.runs_commands = !options->no_editors;
    console::TerminalPlatform platform(settings);
    console::Console con(platform);
    kb::FactStore facts;
    const auto recorder = recorder_of(*options);
    app::ProgramEvents events(recorder.get());
    console::Session session{con, facts, &events};
    try {
      app::start_program(session, options->play, !options->no_titles);
    } catch (const console::ProgramExit& exit) {
      status = exit.status;
    }
  } catch (const base::FatalError& error) {  // the terminal is given back by now
    report = base::format_report(error);
  } catch (const std::bad_alloc&) {
    report = std::string("wardround: out of memory\n");
  } catch (const std::exception& error) {
    report = std::string("wardround: internal error: ") + error.what() + "\n";
  }
  if (report) {
    std::fputs(report->c_str(), stderr);
    return 1;
  }
  return status;
}
