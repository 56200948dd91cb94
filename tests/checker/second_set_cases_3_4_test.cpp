// The checker on the second case set (cases-2/) finds nothing to report in
// cases 3 and 4: no error, no warning, and no marked order, answer order or
// omission that lets a learner game the score.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/checker/check_directory.h"
#include "checker/case_set_fixture.h"

namespace {

TEST(SecondSetCases3And4, CheckerReportsNothingForTheirFiles) {
  const auto dir = std::filesystem::path(WARDROUND_CASES_DIR).parent_path() / "cases-2";
  std::ostringstream out;
  checker::check_directory(dir.string(), out);
  int summaries = 0;
  for (const std::string& line : case_set::lines_of(out.str())) {
    const bool ours = line.rfind("CASE3", 0) == 0 || line.rfind("CASE4", 0) == 0 || line.rfind("TEXT3", 0) == 0 ||
                      line.rfind("TEXT4", 0) == 0;
    if (!ours) continue;
    EXPECT_EQ(line.find(": error: "), std::string::npos) << line;
    EXPECT_EQ(line.find(": warning: "), std::string::npos) << line;
    if (line.find(" parts checked") == std::string::npos && line.find("): ") != std::string::npos &&
        line.find(" frames, ") != std::string::npos) {
      ++summaries;
      EXPECT_NE(line.find("; 0 errors, 0 warnings"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(summaries, 4) << out.str();
}

}  // namespace
