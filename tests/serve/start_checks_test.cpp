// What wardround-serve checks before it serves anyone: a new teacher's
// password, and the case set as wardround-check reports it.
#include <gtest/gtest.h>

#include <fstream>

#include "serve/case_check.h"
#include "serve/new_password.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;

TEST(NewTeacherPassword, IsLongEnoughAndTypedTheSameTwice) {
  struct Row {
    const char* first;
    std::optional<std::string> again;
    const char* problem;  // empty: accepted
  };
  const Row rows[] = {
      {"", std::nullopt, "no password given"},
      {"abc", std::nullopt, "shorter than 12"},
      {"elevenchars", std::nullopt, "shorter than 12"},
      {"twelve chars", std::nullopt, ""},
      {"twelve chars", "twelve chars", ""},
      {"twelve chars", "twelve chars ", "differ"},
      {"twelve chars", "", "differ"},
      // Counted in characters, not bytes: eleven letters of two bytes each.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", std::nullopt, "shorter than 12"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", std::nullopt, ""},
  };
  for (const Row& row : rows) {
    const auto problem = serve::new_password_problem(row.first, row.again);
    if (*row.problem == '\0') {
      EXPECT_FALSE(problem) << row.first << ": " << problem.value_or("");
    } else {
      ASSERT_TRUE(problem) << row.first;
      EXPECT_NE(problem->find(row.problem), std::string::npos) << *problem;
    }
  }
}

TEST(CaseCheckReport, SortsErrorsAndWarningsWithTheirNotes) {
  serve::CaseCheck check;
  serve::sort_check_report(
      "CASE01.DBA:3:7: error: unknown name \"Hx_pian\" [unknown-name]\n"
      "CASE01.DBA:9:1: note: \"Hx_pain\" is defined here [unknown-name]\n"
      "TEXT01.TXT:12:1: warning: the text is 81 columns wide [text-too-wide]\n"
      "case 0 part 1: best 100, worst -40\n"
      "CASE01.DBA:5:1: error: the last field must be followed by \")\" [1109]\n",
      check);
  ASSERT_EQ(check.errors.size(), 2u);
  EXPECT_EQ(check.errors[0],
            "CASE01.DBA:3:7: error: unknown name \"Hx_pian\" [unknown-name]\n"
            "CASE01.DBA:9:1: note: \"Hx_pain\" is defined here [unknown-name]");
  EXPECT_EQ(check.errors[1], "CASE01.DBA:5:1: error: the last field must be followed by \")\" [1109]");
  ASSERT_EQ(check.warnings.size(), 1u);
  EXPECT_EQ(check.warnings[0], "TEXT01.TXT:12:1: warning: the text is 81 columns wide [text-too-wide]");
}

// The real checker on a case set with a syntax error: the error carries
// its file and line; on the bundled set there is none.
TEST(CaseCheck, RunsTheCheckerBesideTheProgram) {
  const std::string checker = serve::checker_beside(WARDROUND_PROGRAM);
  const serve::CaseCheck bundled = serve::check_case_set(checker, WARDROUND_CASES_DIR);
  ASSERT_TRUE(bundled.ran) << bundled.failure;
  EXPECT_TRUE(bundled.errors.empty()) << bundled.errors.front();

  TempDirectory broken;
  std::filesystem::copy(WARDROUND_CASES_DIR, broken.path(), std::filesystem::copy_options::recursive);
  std::ofstream(broken.file("CASE01.DBA"), std::ios::app) << "frame(\"unclosed\n";
  const serve::CaseCheck check = serve::check_case_set(checker, broken.path());
  ASSERT_TRUE(check.ran) << check.failure;
  ASSERT_FALSE(check.errors.empty());
  EXPECT_EQ(check.errors.front().rfind("CASE01.DBA:", 0), 0u) << check.errors.front();
}

TEST(CaseCheck, SaysWhenTheCheckerOrTheCaseSetIsMissing) {
  TempDirectory empty;
  const serve::CaseCheck missing = serve::check_case_set(empty.file("wardround-check"), WARDROUND_CASES_DIR);
  EXPECT_FALSE(missing.ran);
  EXPECT_NE(missing.failure.find("wardround-check"), std::string::npos) << missing.failure;
  // A directory with no case set in it: the missing catalogue is an error.
  const serve::CaseCheck nothing = serve::check_case_set(serve::checker_beside(WARDROUND_PROGRAM), empty.path());
  ASSERT_TRUE(nothing.ran) << nothing.failure;
  ASSERT_FALSE(nothing.errors.empty());
  EXPECT_EQ(nothing.errors.front().rfind("MEDCASE.DBA:1:1: error:", 0), 0u) << nothing.errors.front();
}

}  // namespace
