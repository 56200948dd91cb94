#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Parsed {
  bool ok = false;
  app::Options options;
  std::string error;
};

Parsed parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "wardround");
  Parsed parsed;
  const auto options = app::parse_options(static_cast<int>(arguments.size()), arguments.data(), parsed.error);
  parsed.ok = options.has_value();
  if (options) parsed.options = *options;
  return parsed;
}

TEST(Options, EachOptionAndTheArgumentsThatAskTheQuestionsAgain) {
  const Parsed all = parse({"--cases", "/srv/cases", "-i", "--play", "3", "2", "--no-editors", "--no-titles", "again",
                            "--record", "postgresql:///class", "--learner", "Ada Lovelace"});
  ASSERT_TRUE(all.ok) << all.error;
  EXPECT_EQ(all.options.cases_dir, "/srv/cases");
  ASSERT_TRUE(all.options.play.has_value());
  EXPECT_EQ(all.options.play->case_no, 3);
  EXPECT_EQ(all.options.play->part, 2);
  EXPECT_TRUE(all.options.no_editors);
  EXPECT_TRUE(all.options.no_titles);
  EXPECT_EQ(all.options.record_db, "postgresql:///class");
  EXPECT_EQ(all.options.learner, "Ada Lovelace");
  EXPECT_EQ(all.options.other_arguments, (std::vector<std::string>{"-i", "again"}));
  EXPECT_FALSE(all.options.help || all.options.version);

  const Parsed none = parse({});
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.options.cases_dir.empty());
  EXPECT_FALSE(none.options.play || none.options.no_editors || none.options.no_titles);
  EXPECT_TRUE(none.options.other_arguments.empty());

  EXPECT_EQ(parse({"--cases=here"}).options.cases_dir, "here");
  EXPECT_TRUE(parse({"-h"}).options.help);
  EXPECT_TRUE(parse({"--help"}).options.help);
  EXPECT_TRUE(parse({"-V"}).options.version);
  EXPECT_TRUE(parse({"--version"}).options.version);
  // A lone "--" or "-" is an argument like any other.
  EXPECT_EQ(parse({"--", "-"}).options.other_arguments, (std::vector<std::string>{"--", "-"}));
}

TEST(Options, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<const char*> arguments;
    const char* error;
  } cases[] = {
      {{"--colour"}, "unknown option --colour"},
      {{"--cases"}, "--cases needs DIR"},
      {{"--cases", ""}, "--cases needs a directory"},
      {{"--play", "1"}, "--play needs CASE PART"},
      {{"--play", "x", "1"}, "--play needs a case number (0 or more) and a part number (1 or more)"},
      {{"--play", "1", "0"}, "--play needs a case number (0 or more) and a part number (1 or more)"},
      {{"--play", "-1", "1"}, "--play needs a case number (0 or more) and a part number (1 or more)"},
      {{"--play", "40000", "1"}, "--play needs a case number (0 or more) and a part number (1 or more)"},
      {{"--play=1"}, "--play takes 2 values"},
      {{"--record", ""}, "--record needs a database"},
      {{"--learner="}, "--learner needs a name"},
      {{"--no-editors=yes"}, "--no-editors takes no value"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse(c.arguments);
    EXPECT_FALSE(parsed.ok) << c.arguments[0];
    EXPECT_EQ(parsed.error, c.error) << c.arguments[0];
  }
}

TEST(Options, HelpListsEveryOption) {
  const std::string help = app::option_help();
  for (const char* line : {"  --cases DIR", "  --play CASE PART", "  --no-editors", "  --record DB", "  --learner NAME",
                           "  -h, --help", "  -V, --version"})
    EXPECT_NE(help.find(line), std::string::npos) << line;
}

}  // namespace
