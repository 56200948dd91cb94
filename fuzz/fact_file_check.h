// The fact-file reader on any bytes, for every fact group (the first byte
// picks the group): it either loads facts or stops with a report that
// names the file and points into the line; it never reads past a line.
// What it loaded is written out and read back unchanged, and the same
// bytes handed over in pieces load the same facts or stop at the same place.
#pragma once

#include <optional>
#include <tuple>

#include "base/fatal_error.h"
#include "check_support.h"
#include "kb/charset.h"
#include "kb/fact_file.h"

namespace fuzz_checks {

inline Problem check_report(const base::FatalError& error, const std::string& file) {
  static constexpr int codes[] = {1003, 1101, 1103, 1104, 1105, 1106, 1107, 1108, 1109};
  bool known = false;
  for (const int code : codes) known = known || code == error.code;
  if (!known) return "unknown error code " + std::to_string(error.code);
  if (error.file != file) return "the report names " + error.file;
  if (error.line < 1) return "the report gives no line";
  if (error.column < 1 || static_cast<std::size_t>(error.column) > error.line_text.size() + 1)
    return "column " + std::to_string(error.column) + " lies outside the line";
  if (base::format_report(error).empty()) return "empty report";
  return {};
}

// Where reading stopped: code, line and column, or nothing.
using Stop = std::optional<std::tuple<int, int, int>>;

inline Stop read_in_pieces(std::string_view data, std::size_t size, kb::Group group, kb::FactStore& store) {
  try {
    kb::FactFileReader reader(group, store, "FUZZ.DBA");
    for (std::size_t at = 0; at < data.size(); at += size) reader.add(data.substr(at, size));
    reader.finish();
  } catch (const base::FatalError& error) {
    return std::tuple{error.code, error.line, error.column};
  }
  return std::nullopt;
}

inline Problem check_fact_file(std::string_view input) {
  if (input.empty()) return {};
  const auto first = static_cast<std::uint8_t>(input.front());
  const kb::Group group = kb::all_groups[first % std::size(kb::all_groups)];
  const std::size_t piece_size = 1 + first / std::size(kb::all_groups);
  const std::string data = kb::to_pc_charset(input.substr(1));
  kb::FactStore store;
  Stop stop;
  try {
    kb::parse_facts(data, group, store, "FUZZ.DBA");
  } catch (const base::FatalError& error) {
    if (Problem problem = check_report(error, "FUZZ.DBA"); !problem.empty()) return problem;
    stop = std::tuple{error.code, error.line, error.column};
  }
  kb::FactStore in_pieces;
  if (read_in_pieces(data, piece_size, group, in_pieces) != stop) return "read in pieces, it stops elsewhere";
  if (kb::format_facts(group, in_pieces) != kb::format_facts(group, store)) return "read in pieces, the facts differ";
  const std::string written = kb::format_facts(group, store);
  kb::FactStore again;
  try {
    kb::parse_facts(written, group, again, "AGAIN.DBA");
  } catch (const base::FatalError& error) {
    // Escapes make a written line longer than its source; only the line
    // limit may then refuse it.
    if (error.code == base::err_line_too_long) return {};
    return "written facts do not read back: " + base::format_report(error);
  }
  if (kb::format_facts(group, again) != written) return "facts change when written and read back";
  return {};
}

}  // namespace fuzz_checks
