// The second bundled case set checks as clean as the first: no error and
// no warning of any kind, the scoring warnings included.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/checker/check_directory.h"

namespace {

TEST(SecondCaseSet, ChecksWithoutAnErrorOrAWarning) {
  std::ostringstream out;
  checker::check_directory(WARDROUND_SOURCE_DIR "/cases-2", out);
  const std::string report = out.str();
  EXPECT_EQ(report.find(": error: "), std::string::npos) << report;
  EXPECT_EQ(report.find(": warning: "), std::string::npos) << report;
  EXPECT_NE(report.find("parts checked, 0 errors, 0 warnings"), std::string::npos) << report;
}

}  // namespace
