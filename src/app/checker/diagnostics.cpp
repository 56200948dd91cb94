#include "app/checker/diagnostics.h"

#include <algorithm>
#include <tuple>

#include "base/cp437.h"

namespace checker {

namespace {

const char* severity_word(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: return "note";
  }
  return "";
}

}  // namespace

std::string format_diagnostic(const Diagnostic& d) {
  return base::cp437_to_utf8(d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
                             severity_word(d.severity) + ": " + d.message + " [" + d.code + "]");
}

void Report::error(const std::string& file, int line, int column, const std::string& message, const std::string& code) {
  found_.push_back({{file, line, column, Severity::error, message, code}, {}});
  sorted_.reset();
}

void Report::warning(const std::string& file, int line, int column, const std::string& message,
                     const std::string& code) {
  found_.push_back({{file, line, column, Severity::warning, message, code}, {}});
  sorted_.reset();
}

void Report::note(const std::string& file, int line, int column, const std::string& message, const std::string& code) {
  if (found_.empty()) return;
  found_.back().notes.push_back({file, line, column, Severity::note, message, code});
  sorted_.reset();
}

const std::vector<Diagnostic>& Report::sorted() const {
  if (sorted_) return *sorted_;
  // Sorted and sifted by reference: only what is listed is copied.
  std::vector<const Found*> list;
  list.reserve(found_.size());
  for (const Found& f : found_) list.push_back(&f);
  const auto place = [](const Found* f) {
    return std::tie(f->diagnostic.file, f->diagnostic.line, f->diagnostic.column);
  };
  std::stable_sort(list.begin(), list.end(), [&](const Found* a, const Found* b) { return place(a) < place(b); });
  // A problem found twice has the same place both times, so it is looked
  // for only among those of its place.
  std::vector<const Found*> unique;
  std::size_t place_start = 0;
  for (const Found* f : list) {
    if (place_start == unique.size() || place(unique[place_start]) != place(f)) place_start = unique.size();
    if (std::none_of(unique.begin() + static_cast<std::ptrdiff_t>(place_start), unique.end(),
                     [&](const Found* u) { return *u == *f; }))
      unique.push_back(f);
  }
  std::vector<Diagnostic>& out = sorted_.emplace();
  for (const Found* f : unique) {
    out.push_back(f->diagnostic);
    out.insert(out.end(), f->notes.begin(), f->notes.end());
  }
  return out;
}

int Report::count(Severity severity) const {
  const auto& list = sorted();
  return static_cast<int>(
      std::count_if(list.begin(), list.end(), [&](const Diagnostic& d) { return d.severity == severity; }));
}

int Report::count_in(const std::string& file, Severity severity) const {
  const auto& list = sorted();
  return static_cast<int>(std::count_if(list.begin(), list.end(),
                                        [&](const Diagnostic& d) { return d.severity == severity && d.file == file; }));
}

}  // namespace checker
