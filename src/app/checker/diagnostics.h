// What the case checker finds, one diagnostic per problem, written as
// FILE:LINE:COL: error|warning: message [code]. Syntax errors carry the
// reader's error number as their code; the other checks a short name.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace checker {

// A note points at a second place of the problem just reported; it counts
// as neither an error nor a warning.
enum class Severity { note, warning, error };

struct Diagnostic {
  std::string file;
  int line = 1;
  int column = 1;
  Severity severity = Severity::error;
  std::string message;
  std::string code;
  bool operator==(const Diagnostic&) const = default;
};

// The line as a terminal shows it: file names and messages hold bytes of
// the case files (PC characters), so every byte is shown as its PC glyph
// and no control reaches the terminal.
std::string format_diagnostic(const Diagnostic& d);

class Report {
 public:
  void error(const std::string& file, int line, int column, const std::string& message, const std::string& code);
  void warning(const std::string& file, int line, int column, const std::string& message, const std::string& code);
  // A note of the error or warning reported last, listed right after it.
  void note(const std::string& file, int line, int column, const std::string& message, const std::string& code);

  // By file, line and column, each followed by its notes; a problem found
  // twice (a shared text file is checked with every part) is listed once.
  // Made once for every use after the last problem was found, and good
  // until the next one is.
  const std::vector<Diagnostic>& sorted() const;
  int count(Severity severity) const;
  int count_in(const std::string& file, Severity severity) const;

 private:
  struct Found {
    Diagnostic diagnostic;
    std::vector<Diagnostic> notes;
    bool operator==(const Found&) const = default;
  };
  std::vector<Found> found_;
  mutable std::optional<std::vector<Diagnostic>> sorted_;
};

}  // namespace checker
