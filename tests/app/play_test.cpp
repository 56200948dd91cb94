// Whole runs of the program on the scripted platform, from start-up to the
// exit, over a small case set held in memory.
#include "app/program.h"
#include "base/fatal_error.h"
#include "support/screen_reading.h"
#include "support/session_fixture.h"

using namespace console;

namespace {

const char* windows_file =
    "window_text(\"pointer\",1,0,\"===>\")\n"
    "window_text(\"drawer_front\",1,2,\"WARD ROUND\")\n"
    "window_text(\"supmpt\",0,0,\"[   ]\")\n";

const char* colours_file =
    "color(\"menu\",23,30,112)\ncolor(\"menu_sub\",48,63,0)\ncolor(\"menu_mult\",47,46,79)\n"
    "color(\"warning\",78,79,0)\ncolor(\"pointer\",14,0,0)\ncolor(\"bottle\",11,0,0)\ncolor(\"title\",31,0,0)\n"
    "color(\"chart\",96,111,0)\ncolor(\"charttext\",112,0,0)\ncolor(\"supmpt\",32,0,0)\ncolor(\"prof\",5,0,0)\n"
    "color(\"fluid\",12,0,0)\ncolor(\"result\",95,94,0)\ncolor(\"advice\",62,59,0)\n";

const char* case_file =
    "frame([\"Labs\",\"review\",\"Done\"])\n"
    "available([\"Labs\"],[\"CBC\",\"Chart\",\"Leave\"])\n"
    "means(\"CBC\",\"Full blood count\")\n"
    "score([\"start\"],50,0)\n"
    "score([\"Labs\",\"CBC\"],40,-10)\n"
    "rule(\"if_then\",[[\"Labs\",\"CBC\"]],[\"Labs\",\"Film\"])\n"
    "score([\"Labs\",\"Film\"],5,0)\n";

const char* case_text =
    "[presentation]\nA 30-year-old with fatigue.\n"
    "[result, Labs, CBC]\nHb 82 g/L (130-170)\n"
    "[discussion]\nIron deficiency is common.\n"
    "[critique, Labs, CBC]\nGood: the count shows the anaemia.\n"
    "[critique, Labs, Film]\nThe film follows the count.\n";

const char* shared_text =
    "[line]\n----\n"
    "[score, excellent, 0]\nSuperb\n[score, excellent, 1]\nSuperb\n[score, excellent, 2]\nSuperb\n"
    "[score, good, 0]\nGood\n[score, good, 1]\nGood\n[score, good, 2]\nGood\n"
    "[score, fair, 0]\nFair\n[score, fair, 1]\nFair\n[score, fair, 2]\nFair\n"
    "[score, poor, 0]\nPoor\n[score, poor, 1]\nPoor\n[score, poor, 2]\nPoor\n";

struct Play : ConsoleFixture {
  kb::FactStore facts;
  Session s{con, facts};

  Play() {
    platform.files = {{"INSTALL.DBA", "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n"},
                      {"MEDCASE.DBA", "case_avail(0,\"Anaemia\",1)\ncase_avail(1,\"Leave\",0)\n"},
                      {"WINDOWS.DBA", windows_file},
                      {"color.DBA", colours_file},
                      {"CASE01.DBA", case_file},
                      {"TEXT01.TXT", case_text},
                      {"TEXTALL.TXT", shared_text}};
  }

  int run() {
    try {
      app::start_program(s);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }

  // The chart lines of a printout: after the heading, the case name and
  // the empty line, up to the closing empty line and form feed.
  static std::vector<std::string> printed_chart(const std::string& page) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = page.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(page.substr(at, end - at));
    EXPECT_EQ(page.substr(at), "\f");
    const auto name = std::find(lines.begin(), lines.end(), "          Anaemia");
    EXPECT_NE(name, lines.end());
    std::vector<std::string> chart;
    for (auto it = name + 2; it + 1 < lines.end(); ++it) chart.push_back(it->substr(10));
    return chart;
  }
};

}  // namespace

TEST_F(Play, OnePartFromTheCatalogueToTheExit) {
  using namespace keys;
  platform.press({enter,                 // the case
                  enter,                 // presentation read
                  enter,                 // category Labs
                  enter, keys::ch('x'),  // order CBC, close its result
                  f10,                   // leave the item menu
                  f10,                   // Done
                  keys::ch('k'),         // after the score
                  f10,                   // discussion read
                  up, enter,             // What Next? opens on the exit: print the chart first
                  enter,                 // the exit
                  enter});               // the way-out entry: no editor, so the program ends
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(platform.keys_left());
  const std::vector<std::string> expected = {"A 30-year-old with fatigue.",
                                             "----",
                                             "ORDERS AND RESULTS:",
                                             "Full blood count",
                                             "Hb 82 g/L (130-170)",
                                             "----",
                                             "CASE DISCUSSION:",
                                             "Iron deficiency is common.",
                                             "----",
                                             "CASE CRITIQUE:",
                                             "Good: the count shows the anaemia.",
                                             "The film follows the count.",
                                             "YOUR SCORE IS: 95 out of 100",
                                             "----"};
  ASSERT_EQ(platform.printouts.size(), 1u);
  EXPECT_EQ(printed_chart(platform.printouts[0]), expected);
  EXPECT_EQ(*facts.first_fact<kb::prog_status>(), (kb::prog_status{1, 1, "newcase", 1}));
  EXPECT_EQ(con.open_window_count(), 0);
}

TEST_F(Play, EscapeAbandonsToTheCatalogueWithThePointerOnTheCase) {
  using namespace keys;
  platform.press({enter, enter,        // the case, presentation read
                  enter,               // category Labs
                  esc, keys::ch('n'),  // no: the item menu goes on
                  esc, keys::ch('y'),  // abandon from the item menu
                  enter,               // the pointer is on the abandoned case: play it again
                  esc, keys::ch('Y'),  // abandon while reading the presentation
                  down, enter});       // the way out
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(platform.keys_left());
  EXPECT_TRUE(facts.all<kb::ordered>().empty());
}

// Both notices stand on the screen while their work is done.
TEST_F(Play, TheNoticesAreShownWhileAPartIsPrepared) {
  using namespace keys;
  std::vector<ScreenCells> shown;
  platform.on_present = [&](const ScreenCells& cells, long long) { shown.push_back(cells); };
  platform.press({enter, esc, keys::ch('y'), down, enter});  // the case, abandoned at once, then the way out
  EXPECT_EQ(run(), 0);
  auto ever_shown = [&](int row, int col, const std::string& text) {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const ScreenCells& cells) { return row_text(cells, row, col, int(text.size())) == text; });
  };
  EXPECT_TRUE(ever_shown(12, 30, "One moment please"));                   // the warning box of every pass
  EXPECT_TRUE(ever_shown(9, 22, "One moment please...retrieving file"));  // in the chart, while the files load
}

// --play: the part at once, then What Next? as usual.
TEST_F(Play, APartNamedAtTheStartIsPlayedWithoutTitlesOrCatalogue) {
  using namespace keys;
  platform.press({enter,                                                      // presentation read
                  enter, enter, keys::ch('x'), f10, f10, keys::ch('k'), f10,  // CBC, then Done
                  enter,    // What Next?: "Exit, Return to Case Selection Menu"
                  enter});  // the way out
  int status = -1;
  try {
    app::start_program(s, app::CasePart{0, 1});
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(platform.keys_left());
  ASSERT_FALSE(platform.prompts.empty());
  EXPECT_LT(platform.now() - 12 * 360000, 100) << "no title screens: under a second of the clock before the first key";
  EXPECT_EQ(row_text(platform.prompts[0], 3, 19, 27), "A 30-year-old with fatigue.");
  EXPECT_EQ(*facts.first_fact<kb::prog_status>(), (kb::prog_status{1, 1, "newcase", 1}));
}

// --no-titles: the catalogue at once.
TEST_F(Play, WithoutTitlesTheCatalogueComesFirst) {
  platform.press({keys::down, keys::enter});  // the way out
  int status = -1;
  try {
    app::start_program(s, std::nullopt, false);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(platform.prompts.empty());
  EXPECT_LT(platform.now() - 12 * 360000, 100) << "no title screens: under a second of the clock before the first key";
  EXPECT_TRUE(on_screen(platform.prompts[0], "WARD ROUND")) << "the first key is asked at the catalogue";
}

// Without a case set nothing is asked and nothing is written.
TEST_F(Play, ADirectoryWithoutACatalogueIsReportedBeforeTheQuestions) {
  platform.files.erase("MEDCASE.DBA");
  platform.files.erase("INSTALL.DBA");
  platform.type("yyy");
  try {
    run();
    FAIL() << "the program went on";
  } catch (const base::FatalError& error) {
    EXPECT_EQ(error.code, 2002);
    EXPECT_EQ(error.file, "MEDCASE.DBA");
    EXPECT_NE(std::string(error.what()).find("--cases DIR"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("/wardround/cases"), std::string::npos) << error.what();
  }
  EXPECT_EQ(platform.files.count("INSTALL.DBA"), 0u);
  EXPECT_TRUE(platform.prompts.empty());
}
