#include "app/checker/diagnostics.h"

#include <algorithm>
#include <tuple>

namespace checker {

std::string format_diagnostic(const Diagnostic& d) {
  return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
         (d.severity == Severity::error ? "error" : "warning") + ": " + d.message + " [" + d.code + "]";
}

void Report::error(const std::string& file, int line, int column, const std::string& message,
                   const std::string& code) {
  found_.push_back({file, line, column, Severity::error, message, code});
}

void Report::warning(const std::string& file, int line, int column, const std::string& message,
                     const std::string& code) {
  found_.push_back({file, line, column, Severity::warning, message, code});
}

std::vector<Diagnostic> Report::sorted() const {
  std::vector<Diagnostic> list = found_;
  const auto place = [](const Diagnostic& d) { return std::tie(d.file, d.line, d.column); };
  std::stable_sort(list.begin(), list.end(), [&](const Diagnostic& a, const Diagnostic& b) { return place(a) < place(b); });
  std::vector<Diagnostic> unique;
  for (const Diagnostic& d : list)
    if (std::find(unique.begin(), unique.end(), d) == unique.end()) unique.push_back(d);
  return unique;
}

int Report::count(Severity severity) const {
  const auto list = sorted();
  return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const Diagnostic& d) { return d.severity == severity; }));
}

int Report::count_in(const std::string& file, Severity severity) const {
  const auto list = sorted();
  return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const Diagnostic& d) {
    return d.severity == severity && d.file == file;
  }));
}

}  // namespace checker
