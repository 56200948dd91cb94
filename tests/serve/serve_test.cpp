// wardround-serve's own rules: learners' names, the directories they are
// given, the installation answers written for them, the command line, the
// idle warning's lead and the titles' day.
#include <gtest/gtest.h>

#include <set>

#include "app/startup.h"
#include "serve/learners.h"
#include "serve/options.h"
#include "serve/session.h"
#include "serve/title_days.h"
#include "support/console_fixture.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;

struct ServedInstall : ConsoleFixture {
  kb::FactStore facts;
  console::Session s{con, facts};
};

// A served session starts as if its learner had answered colour Y, snow
// N, sound Y: the answers are written byte for byte as the dialogue does.
TEST_F(ServedInstall, AnswersAreThoseTheDialogueWritesForYesNoYes) {
  platform.type("YNY");
  app::install_dialogue(s);
  EXPECT_EQ(platform.files.at("INSTALL.DBA"), serve::served_install_answers);
}

TEST(LearnerNames, AreTrimmedJoinedOrRefused) {
  const struct {
    std::string typed;
    const char* kept;  // nullptr: refused
  } cases[] = {
      {"  Ann   Smith ", "Ann Smith"},
      {"../../etc/passwd", "../../etc/passwd"},  // only a label: it never names a path
      {"C:\\Users\\x", "C:\\Users\\x"},
      {"Zoë Ødegård", "Zoë Ødegård"},
      {std::string(40, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {std::string(41, 'a'), nullptr},
      {std::string(10000, 'a'), nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"Ann\nSmith", nullptr},
      {"Ann\x1b[2J", nullptr},
      {"bad \xff utf8", nullptr},
      {"cut \xc3", nullptr},
      {"overlong \xc0\xaf slash", nullptr},
      {"overlong \xe0\x80\xaf slash", nullptr},
      {"surrogate \xed\xa0\x80", nullptr},
      {"beyond \xf4\x90\x80\x80", nullptr},
      {"beyond \xf7\xbf\xbf\xbf", nullptr},
      {"C1 \xc2\x9b", nullptr},
      {"line\xe2\x80\xa8separator", nullptr},
      {"paragraph\xe2\x80\xa9separator", nullptr},
      {"Ann\xe2\x80\xae"
       "evil",
       nullptr},                                  // U+202E right-to-left override
      {"Ann\xe2\x80\xaa", nullptr},               // U+202A
      {"Ann\xe2\x81\xa6x\xe2\x81\xa9", nullptr},  // U+2066 isolate ... U+2069
      {"\xef\xbb\xbf"
       "Ann",
       nullptr},                     // a byte order mark
      {"Ann\xe2\x80\x8f", nullptr},  // U+200F right-to-left mark
      {"\xf0\x9f\x98\x80 smile", "\xf0\x9f\x98\x80 smile"},
      {"\xe2\x80\x94 dash \xe2\x80\xaf", "\xe2\x80\x94 dash \xe2\x80\xaf"},  // U+2014, U+202F are text
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                              // U+10FFFF, the last code point
  };
  for (const auto& c : cases) {
    std::string refusal;
    const auto name = serve::learner_name(c.typed, refusal);
    if (c.kept) {
      ASSERT_TRUE(name) << c.typed << ": " << refusal;
      EXPECT_EQ(*name, c.kept);
    } else {
      EXPECT_FALSE(name) << c.typed;
      EXPECT_FALSE(refusal.empty()) << c.typed;
    }
  }
}

TEST(LearnerDirectories, AreGeneratedIdsKeptAcrossRestarts) {
  TempDirectory data;
  std::filesystem::path ann, again, traversal;
  {
    serve::LearnerDirectories learners(data.path());
    ann = learners.directory_of("Ann");
    traversal = learners.directory_of("../../outside");
    again = learners.directory_of("Ann");
  }
  EXPECT_EQ(ann, again);
  EXPECT_NE(ann, traversal);
  for (const auto& dir : {ann, traversal}) {
    EXPECT_EQ(dir.parent_path(), std::filesystem::path(data.path()));
    EXPECT_EQ(dir.filename().string().rfind("learner-", 0), 0u) << dir;
    EXPECT_EQ(data.read(dir.filename().string() + "/INSTALL.DBA"), serve::served_install_answers);
  }
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(data.path())) entries.insert(entry.path().filename());
  EXPECT_EQ(entries, (std::set<std::string>{"learners.txt", ann.filename(), traversal.filename()}));
  serve::LearnerDirectories restarted(data.path());
  EXPECT_EQ(restarted.directory_of("Ann"), ann);
}

TEST(ServeOptions, ParseOrRefuse) {
  const struct {
    std::vector<std::string> args;
    int status;  // -1: parsed
  } cases[] = {
      {{"--cases", "c", "--data", "d", "--open-class"}, -1},
      {{"--cases=c", "--data=d", "--open-class", "--max-sessions", "3", "--grace", "5", "--idle-limit", "9"}, -1},
      {{"--cases", "c", "--data", "d", "--open-class", "--idle-limit", "0", "--titles", "always"}, -1},
      {{"--cases", "c", "--data", "d", "--open-class", "--titles", "once"}, -1},
      {{"--cases", "c", "--data", "d", "--open-class", "--titles", "never"}, 2},
      {{"--cases", "c", "--data", "d", "--open-class", "--idle-limit", "-1"}, 2},
      {{"--cases", "c", "--data", "d", "--open-class", "--class-list", "names.txt"}, -1},
      {{"--cases", "c", "--data", "d"}, 2},  // no way to sign in
      {{"--cases", "c", "--data", "d", "--class-list", "names.txt"}, 2},
      {{"--cases", "c"}, 2},
      {{"--cases", "c", "--data", "d", "--max-sessions", "0"}, 2},
      {{"--cases", "c", "--data", "d", "--max-sessions", "3x"}, 2},
      {{"--cases", "c", "--data", "d", "--tls-cert", "a.pem"}, 2},
      {{"--cases", "c", "--data", "d", "--bogus"}, 2},
      {{"--cases", "c", "--data"}, 2},
      {{"--cases", "a=c", "--cases", "a=d", "--data", "d"}, 2},
      {{"--cases", "x/c", "--cases", "y/c", "--data", "d"}, 2},
      {{"--cases", "a b", "--data", "d"}, 2},
      {{"--cases", "a=", "--data", "d"}, 2},
      {{"--cases", std::string(33, 'n') + "=c", "--data", "d"}, 2},
      {{"--cases", "c", "--data", "d", "--keep-replays", "0"}, 2},
      {{"--help"}, 0},
      {{"-V"}, 0},
  };
  for (const auto& c : cases) {
    const serve::Parsed parsed = serve::parse_options(c.args);
    if (c.status < 0) {
      EXPECT_TRUE(parsed.options) << parsed.message;
    } else {
      EXPECT_FALSE(parsed.options);
      EXPECT_EQ(parsed.exit_status, c.status) << parsed.message;
      EXPECT_FALSE(parsed.message.empty());
    }
  }
  const auto parsed =
      serve::parse_options({"--cases=c", "--data=d", "--max-sessions", "3", "--grace", "5", "--open-class"});
  EXPECT_EQ(parsed.options->max_sessions, 3);
  EXPECT_EQ(parsed.options->grace_seconds, 5);
  EXPECT_EQ(parsed.options->listen, "127.0.0.1:8080");
  EXPECT_FALSE(parsed.options->titles_always);
  EXPECT_TRUE(
      serve::parse_options({"--cases=c", "--data=d", "--open-class", "--titles=always"}).options->titles_always);
  EXPECT_EQ(parsed.options->case_sets, (std::vector<serve::CaseSet>{{"c", "c"}}));
  EXPECT_EQ(parsed.options->keep_replays_days, 30);

  // Several sets: each NAME=DIR, or a directory by its own name.
  const auto sets = serve::parse_options({"--cases", "/srv/cases/", "--cases=acute=/srv/cases-2", "--cases",
                                          "/srv/a=b/dir", "--data", "d", "--open-class"});
  ASSERT_TRUE(sets.options) << sets.message;
  EXPECT_EQ(
      sets.options->case_sets,
      (std::vector<serve::CaseSet>{{"cases", "/srv/cases/"}, {"acute", "/srv/cases-2"}, {"dir", "/srv/a=b/dir"}}));
  EXPECT_EQ(sets.options->case_set("acute")->dir, "/srv/cases-2");
  EXPECT_EQ(sets.options->case_set("Acute"), nullptr);
}

// Two minutes' warning, or half of a limit shorter than four minutes.
TEST(IdleLimit, WarnsTwoMinutesOrHalfTheLimitBefore) {
  using std::chrono::seconds;
  EXPECT_EQ(serve::idle_warning_lead(seconds(1200)), seconds(120));
  EXPECT_EQ(serve::idle_warning_lead(seconds(240)), seconds(120));
  EXPECT_EQ(serve::idle_warning_lead(seconds(200)), seconds(100));
  EXPECT_EQ(serve::idle_warning_lead(seconds(6)), seconds(3));
}

// The titles once a day: the first session of a day shows them, the next
// that day does not, the first of the next day does again.
TEST(TitleDays, OnceADayForEachDirectory) {
  const TempDirectory dir;
  EXPECT_FALSE(serve::titles_seen_on(dir.path(), "2027-01-02"));
  EXPECT_TRUE(serve::titles_seen_on(dir.path(), "2027-01-02"));
  EXPECT_FALSE(serve::titles_seen_on(dir.path(), "2027-01-03"));
  EXPECT_TRUE(serve::titles_seen_on(dir.path(), "2027-01-03"));
  const std::filesystem::path missing = std::filesystem::path(dir.path()) / "missing";
  EXPECT_FALSE(serve::titles_seen_on(missing, "2027-01-03"));
  EXPECT_FALSE(serve::titles_seen_on(missing, "2027-01-03")) << "with no note kept the titles are shown each time";
  EXPECT_EQ(serve::local_day(0).size(), 10u);
}

}  // namespace
