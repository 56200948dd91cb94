// The case set checked before the server takes its first learner, by
// wardround-check itself, so that it is read exactly as the program reads
// it: a file a learner would fail on is found at start, not by the first
// learner who opens it.
#pragma once

#include <string>
#include <vector>

namespace serve {

// A part of the set's catalogue, as the checker's summary names it.
struct CataloguePart {
  int case_no = 0, part_no = 0;
  std::string case_title;
};

struct CaseCheck {
  bool ran = false;                   // the checker ran and reported (clean or not)
  std::vector<std::string> errors;    // its error lines, each with the notes after it
  std::vector<std::string> warnings;  // its warning lines, likewise
  std::string failure;                // why it could not run or report
  std::vector<CataloguePart> parts;   // the parts its summary lines name, in order
};

// Runs CHECKER DIR with no shell and no terminal, and sorts its report.
CaseCheck check_case_set(const std::string& checker, const std::string& cases);

// The report's lines sorted into errors and warnings (its summary lines
// and anything else are left out).
void sort_check_report(const std::string& report, CaseCheck& check);

// The wardround-check installed beside a program.
std::string checker_beside(const std::string& program);

}  // namespace serve
