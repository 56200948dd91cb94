// The reference paths the case guides (docs/cases/*.md) write down: each
// heading "**Case 0, part 1, best path: 100 points (excellent)**" followed
// by a fenced block of order keys, one per line. A guide of a case set
// other than the first says so in a line "Case set: `cases-2`" above its
// paths.
#pragma once

#include <string>
#include <vector>

#include "kb/facts.h"

struct ReferencePath {
  std::string where;          // guide file and line, for failure messages
  std::string set = "cases";  // the case set's directory in the source tree
  int case_no = 0, part = 0;
  std::string name;
  int score = 0;
  std::string rating;
  kb::NameLists orders;
};

// Every path of the guides in `guides_dir`.
std::vector<ReferencePath> reference_paths(const std::string& guides_dir);
