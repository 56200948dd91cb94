// What the case checker finds, one diagnostic per problem, written as
// FILE:LINE:COL: error|warning: message [code]. Syntax errors carry the
// reader's error number as their code; the other checks a short name.
#pragma once

#include <string>
#include <vector>

namespace checker {

enum class Severity { warning, error };

struct Diagnostic {
  std::string file;
  int line = 1;
  int column = 1;
  Severity severity = Severity::error;
  std::string message;
  std::string code;
  bool operator==(const Diagnostic&) const = default;
};

std::string format_diagnostic(const Diagnostic& d);

class Report {
 public:
  void error(const std::string& file, int line, int column, const std::string& message, const std::string& code);
  void warning(const std::string& file, int line, int column, const std::string& message, const std::string& code);

  // By file, line and column; a problem found twice (a shared text file is
  // checked with every part) is listed once.
  std::vector<Diagnostic> sorted() const;
  int count(Severity severity) const;
  int count_in(const std::string& file, Severity severity) const;

 private:
  std::vector<Diagnostic> found_;
};

}  // namespace checker
