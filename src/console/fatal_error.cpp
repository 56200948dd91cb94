#include "console/fatal_error.h"

namespace console {

std::string format_report(const FatalError& error) {
  std::string report = "wardround: error " + std::to_string(error.code);
  if (!error.file.empty()) report += " in " + error.file;
  if (error.line > 0) report += ", line " + std::to_string(error.line);
  if (error.column > 0) report += ", column " + std::to_string(error.column);
  report += ": ";
  report += error.what();
  report += "\n";
  if (error.line > 0) {
    report += "  " + error.line_text + "\n";
    if (error.column > 0) report += "  " + std::string(error.column - 1, ' ') + "^\n";
  }
  return report;
}

}  // namespace console
