// A fatal error ends the program: main() restores the terminal, then writes
// the report on stderr and exits non-zero. Code numbers 1xxx and 2xxx are
// those of the fact-file reader and writer; the console uses 3xxx.
#pragma once

#include <stdexcept>
#include <string>

namespace console {

struct FatalError : std::runtime_error {
  int code;
  std::string file;       // file concerned, empty when none
  int line = 0;           // 1-based line in file, 0 when unknown
  int column = 0;         // 1-based column in that line, 0 when unknown
  std::string line_text;  // the offending line, shown under the report

  FatalError(int code, std::string cause, std::string file = {}, int line = 0, int column = 0,
             std::string line_text = {})
      : std::runtime_error(std::move(cause)),
        code(code),
        file(std::move(file)),
        line(line),
        column(column),
        line_text(std::move(line_text)) {}
};

// The report as written on stderr, e.g.
//   wardround: error 1109 in CASE11.DBA, line 3, column 17: ...
//     rule("if_then",[["Lab","CBC"]] ["Rx"])
//                     ^
std::string format_report(const FatalError& error);

// Console errors (window stack, fields, slots, strings).
enum ConsoleError {
  err_window_number = 3001,
  err_too_many_windows = 3002,
  err_window_outside = 3003,
  err_window_too_small = 3004,
  err_no_window = 3005,
  err_window_not_open = 3006,
  err_position = 3007,
  err_slot = 3008,
  err_concat = 3009,
  err_colour = 3010,
  err_terminal = 3011,
  err_install = 3012,
  err_monitor_path = 3013,
};

}  // namespace console
