// The learner records of whole runs: one record per part played, with its
// orders, score, rating and chart, however the part ended; and recording
// changes nothing the learner sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "app/play_recorder.h"
#include "console/fact_io.h"
#include "reliability/small_case_set.h"
#include "support/case_driver.h"
#include "support/case_files.h"
#include "support/temp_directory.h"

namespace app {
namespace {

using console::Key;
using console::KeyKind;
using console::testing_support::TempDirectory;

const Key enter = Key::of(KeyKind::cr), f10 = Key::f(10), esc = Key::of(KeyKind::esc), home = Key::of(KeyKind::home),
          down = Key::of(KeyKind::down);

struct RecordedRun : ::testing::Test {
  TempDirectory dir;
  std::string db = dir.file("class.db");
  console::ScriptedPlatform platform;

  RecordedRun() { platform.files = reliability::small_case_set(); }

  std::unique_ptr<records::RecordStore> open_store() {
    std::string error;
    auto store = records::open_sqlite_store(db, error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  StoreOpener opener() {
    return [this](std::string& error) { return records::open_sqlite_store(db, error); };
  }
  static std::unique_ptr<records::RecordStore> cannot_open(std::string& error) {
    error = "the disk is full";
    return nullptr;
  }

  // Runs the program with a recorder for "Ada" (or, with no store, one
  // that cannot write) until it ends.
  reliability::Ending run(bool with_store = true) {
    PlayRecorder recorder(with_store ? opener() : cannot_open, "Ada");
    console::Console con(platform);
    kb::FactStore facts;
    console::Session s{con, facts, &recorder};
    return reliability::run_program(s);
  }

  std::vector<records::Play> plays() {
    std::string error;
    auto all = open_store()->all_plays(error);
    EXPECT_TRUE(all) << error;
    return all.value_or(std::vector<records::Play>{});
  }
};

TEST_F(RecordedRun, AFinishedPartIsOneRecordWithItsOrdersScoreRatingAndChart) {
  reliability::press_whole_run(platform);
  ASSERT_EQ(run().kind, reliability::Ending::exited);
  const auto all = plays();
  ASSERT_EQ(all.size(), 1u);
  const auto& play = all[0];
  EXPECT_EQ(play.start.learner, "Ada");
  EXPECT_EQ(play.start.case_no, 0);
  EXPECT_EQ(play.start.part_no, 1);
  EXPECT_EQ(play.start.case_title, "Anaemia");
  EXPECT_EQ(play.start.part_title, "part 1 of 1") << "as the catalogue counts the case's parts";
  EXPECT_EQ(play.start.started_at.substr(0, 11), "2026-01-05T");
  EXPECT_EQ(play.end.outcome, records::Outcome::finished);
  EXPECT_EQ(play.end.score, 90);
  EXPECT_EQ(play.end.rating, "excellent");
  ASSERT_EQ(play.end.orders.size(), 1u);
  EXPECT_EQ(play.end.orders[0].key, (std::vector<std::string>{"Labs", "CBC"}));
  EXPECT_EQ(play.end.orders[0].text, "Full blood count");
  EXPECT_FALSE(play.end.orders[0].implied);
  EXPECT_LE(play.start.started_at, play.end.orders[0].given_at);
  EXPECT_LE(play.end.orders[0].given_at, play.end.ended_at);
  EXPECT_NE(play.end.chart.find("Hb 82 g/L (130-170)\n"), std::string::npos);
  EXPECT_NE(play.end.chart.find("YOUR SCORE IS: 90 out of 100\n"), std::string::npos);
}

// The advice a learner asks for with F1 is kept with the attempt: which
// entry, and when; advice the program shows of itself (an item chosen a
// second time) is not theirs to account for.
TEST_F(RecordedRun, TheAdviceReadWithF1IsKeptWithWhichEntryAndWhen) {
  platform.files["TEXT01.TXT"] +=
      "[advice, Labs, CBC]\nThink of what the blood count shows.\n[advice, chart]\nArrows move.\n"
      "[advice, already_ordered]\nOrdered already.\n";
  platform.press({enter, enter, enter,           // the case, presentation read, category Labs
                  Key::f(1), Key::ch('x'),       // advice on CBC, read and closed
                  enter, Key::ch('x'),           // order CBC, close its result
                  enter, Key::ch('x'),           // CBC again: "ordered already"
                  f10, f10, Key::ch('k'),        // out of the menus, past the score
                  Key::f(1), Key::ch('x'), f10,  // advice on the chart of the discussion
                  enter, enter});
  ASSERT_EQ(run().kind, reliability::Ending::exited);
  EXPECT_FALSE(platform.keys_left());
  const auto all = plays();
  ASSERT_EQ(all.size(), 1u);
  const auto& advice = all[0].end.advice;
  ASSERT_EQ(advice.size(), 2u);
  EXPECT_EQ(advice[0].key, (std::vector<std::string>{"Labs", "CBC"}));
  EXPECT_EQ(advice[0].text, "Full blood count");
  EXPECT_EQ(advice[1].key, (std::vector<std::string>{"chart"}));
  EXPECT_EQ(advice[1].text, "the chart");
  EXPECT_LE(all[0].start.started_at, advice[0].shown_at);
  EXPECT_LE(advice[0].shown_at, all[0].end.orders[0].given_at) << "read before the order was given";
  EXPECT_LE(advice[1].shown_at, all[0].end.ended_at);
  EXPECT_EQ(all[0].end.orders.size(), 1u) << "advice is no order";
}

TEST_F(RecordedRun, RecordingChangesNothingOnTheScreenOrInThePrintout) {
  // The whole run, with the chart printed at "What Next?".
  const std::initializer_list<Key> keys = {
      enter, enter, enter, enter, Key::ch('x'), f10, f10, Key::ch('k'), f10, Key::of(KeyKind::up), enter, enter, enter};
  console::ScriptedPlatform unrecorded;
  unrecorded.files = platform.files;
  unrecorded.press(keys);
  {
    console::Console con(unrecorded);
    kb::FactStore facts;
    console::Session s{con, facts};
    ASSERT_EQ(reliability::run_program(s).kind, reliability::Ending::exited);
  }
  platform.press(keys);
  ASSERT_EQ(run().kind, reliability::Ending::exited);
  ASSERT_EQ(plays().size(), 1u);
  EXPECT_EQ(platform.printouts, unrecorded.printouts);
  ASSERT_EQ(platform.printouts.size(), 1u);
  ASSERT_EQ(platform.prompts.size(), unrecorded.prompts.size());
  for (std::size_t i = 0; i < unrecorded.prompts.size(); ++i)
    EXPECT_EQ(platform.prompts[i], unrecorded.prompts[i]) << "prompt " << i;
}

TEST_F(RecordedRun, AbandonedAndRepeatedPartsSayHowTheyEnded) {
  platform.press({enter, enter,        enter,  // the case, presentation read, category Labs
                  enter, Key::ch('x'),         // order CBC, close its result
                  esc,   Key::ch('y'),         // abandon
                  enter, enter,        enter, enter,        Key::ch('x'), f10, f10, Key::ch('k'), f10,  // play it again
                  home,  enter,                                   // What Next?: repeat this part
                  enter, f10,          f10,   Key::ch('k'), f10,  // the repeat, with no orders
                  enter,                                          // What Next? opens on the exit
                  enter});                                        // the way out
  ASSERT_EQ(run().kind, reliability::Ending::exited);
  const auto all = plays();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].end.outcome, records::Outcome::abandoned);
  EXPECT_FALSE(all[0].end.score.has_value());
  ASSERT_EQ(all[0].end.orders.size(), 1u) << "the orders given before the abandon are kept";
  EXPECT_EQ(all[1].end.outcome, records::Outcome::repeated);
  EXPECT_EQ(all[1].end.score, 90);
  EXPECT_EQ(all[2].end.outcome, records::Outcome::finished);
  EXPECT_EQ(all[2].end.score, 40);
  EXPECT_EQ(all[2].end.rating, "poor");
  EXPECT_TRUE(all[2].end.orders.empty());
}

TEST_F(RecordedRun, ARecordThatCannotBeWrittenIsANoticeOnceAndThePartGoesOn) {
  platform.press({enter, Key::ch('x'),  // the case; the notice read
                  enter, enter, enter, Key::ch('x'), f10, f10, Key::ch('k'), f10, home, enter, enter, f10, f10,
                  Key::ch('k'), f10,  // repeated: no second notice
                  enter, enter});
  ASSERT_EQ(run(false).kind, reliability::Ending::exited);
  EXPECT_FALSE(platform.keys_left());
  int notices = 0;
  for (const auto& screen : platform.prompts)
    for (int row = 0; row < console::screen_rows; ++row)
      if (console::row_text(screen, row).find("This part is not being recorded:") != std::string::npos) {
        ++notices;
        EXPECT_NE(console::row_text(screen, row + 1).find("the disk is full"), std::string::npos);
      }
  EXPECT_EQ(notices, 1);
}

// The program ended from outside (a hang-up: sign-out, the idle limit, a
// stopping server) or killed outright, at two places: in the middle of the
// part, and at "What Next?" after the score was shown.
TEST_F(RecordedRun, APartCutShortKeepsWhatItHas) {
  struct Case {
    const char* what;
    bool hang_up;
    std::initializer_list<Key> keys;
    bool scored;
  };
  const Case cases[] = {
      {"hung up mid-part", true, {enter, enter, enter, enter, Key::ch('x')}, false},
      {"hung up at What Next?", true, {enter, enter, enter, enter, Key::ch('x'), f10, f10, Key::ch('k'), f10}, true},
      {"killed at What Next?", false, {enter, enter, enter, enter, Key::ch('x'), f10, f10, Key::ch('k'), f10}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(db.c_str());
    platform = console::ScriptedPlatform();
    platform.files = reliability::small_case_set();
    platform.hang_up_when_keys_run_out = c.hang_up;
    platform.press(c.keys);
    const auto ending = run();
    if (c.hang_up) {
      EXPECT_EQ(ending.kind, reliability::Ending::exited);
      EXPECT_EQ(ending.status, 129);
    }
    const auto all = plays();
    ASSERT_EQ(all.size(), 1u);
    const auto& play = all[0];
    EXPECT_EQ(play.end.outcome, records::Outcome::program_ended);
    ASSERT_EQ(play.end.orders.size(), 1u) << "the order given before the end";
    EXPECT_EQ(play.end.orders[0].text, "Full blood count");
    EXPECT_NE(play.end.chart.find("Hb 82 g/L (130-170)\n"), std::string::npos) << play.end.chart;
    if (c.scored) {
      EXPECT_EQ(play.end.score, 90);
      EXPECT_EQ(play.end.rating, "excellent");
      EXPECT_NE(play.end.chart.find("YOUR SCORE IS: 90 out of 100\n"), std::string::npos);
    } else {
      EXPECT_FALSE(play.end.score.has_value());
    }
    if (c.hang_up) {
      EXPECT_TRUE(play.ended()) << "a hang-up is an end with its time";
    }
  }
}

// The disk fills between the score and "What Next?": the score stays in
// the records, the end that could not be written is kept in the learner's
// directory, and the next run writes it.
TEST_F(RecordedRun, ADiskFullAtTheEndOfAPartKeepsTheScoreAndWritesTheEndLater) {
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the test
  rlimit unlimited{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  bool full = false;
  platform.on_present = [&](const console::ScreenCells& screen, long long) {
    for (int row = 0; row < console::screen_rows && !full; ++row)
      if (console::row_text(screen, row).find("What Next?") != std::string::npos) {
        rlimit one_byte = unlimited;
        one_byte.rlim_cur = 1;
        full = setrlimit(RLIMIT_FSIZE, &one_byte) == 0;
      }
  };
  platform.press({enter, enter, enter, enter, Key::ch('x'), f10, f10, Key::ch('k'), f10, enter,
                  Key::ch('x'),  // the notice that the part is not recorded
                  enter});
  const auto ending = run();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  ASSERT_TRUE(full);
  ASSERT_EQ(ending.kind, reliability::Ending::exited);
  auto all = plays();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].end.score, 90) << "written when the score was shown";
  EXPECT_EQ(all[0].end.outcome, records::Outcome::program_ended);
  ASSERT_TRUE(platform.files.count(unsaved_records_file));
  EXPECT_NE(platform.files[unsaved_records_file].find("\"finished\""), std::string::npos);

  // The next run, with room on the disk: the end is written, the file emptied.
  platform.on_present = nullptr;
  platform.press({enter, Key::ch('x'), f10, f10, Key::ch('k'), f10, enter, enter});
  run();
  all = plays();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].end.outcome, records::Outcome::finished);
  EXPECT_EQ(all[0].end.score, 90);
  EXPECT_EQ(platform.files[unsaved_records_file], "");
}

TEST(RecordedBundledPart, TheRecordMatchesThePlayByKeys) {
  TempDirectory dir;
  std::string error;
  PlayRecorder recorder([&](std::string& e) { return records::open_sqlite_store(dir.file("class.db"), e); }, "Ben");
  console::ScriptedPlatform platform;
  load_bundled_cases(platform);
  platform.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
  // The first item of each of the first categories of the chest pain case,
  // whatever the case's author makes of them.
  console::ScriptedPlatform peek;
  peek.files = platform.files;
  console::Console peek_con(peek);
  kb::FactStore part;
  console::load_facts(peek_con, part, kb::Group::case_db, "CASE01.DBA");
  kb::NameLists orders;
  for (const auto& a : part.all<kb::available>())
    if (a.path.size() == 1 && !a.items.empty() && orders.size() < 3) orders.push_back({a.path[0], a.items[0]});

  const PartResult result = play_part(platform, 0, 1, orders, &recorder);
  ASSERT_TRUE(result.keys_all_used);
  auto store = records::open_sqlite_store(dir.file("class.db"), error);
  const auto all = store->all_plays(error);
  ASSERT_TRUE(all && all->size() == 1) << error;
  const auto& play = all->front();
  EXPECT_EQ(play.end.score, result.score);
  EXPECT_EQ(play.end.rating, result.rating);
  ASSERT_EQ(play.end.orders.size(), result.ordered.size());
  std::size_t given = 0;
  for (std::size_t i = 0; i < result.ordered.size(); ++i) {
    EXPECT_EQ(play.end.orders[i].key, std::vector<std::string>(result.ordered[i].begin(), result.ordered[i].end()));
    if (!play.end.orders[i].implied) ++given;
  }
  EXPECT_GE(given, orders.size()) << "each item, and the answers to its questions";

  // Every order the part offers is kept for the part, the answers to a
  // question after their item; the chart and the way back are no orders.
  const auto offered = store->offered_orders("", 0, 1, error);
  ASSERT_TRUE(offered) << error;
  auto find = [&](const std::vector<std::string>& key) {
    return std::find_if(offered->begin(), offered->end(), [&](const auto& order) { return order.key == key; });
  };
  ASSERT_NE(find({"Rx", "Aspirin"}), offered->end());
  EXPECT_EQ(find({"Rx", "Chart"}), offered->end());
  EXPECT_EQ(find({"Rx", "Leave"}), offered->end());
  const std::string aspirin = find({"Rx", "Aspirin"})->text;
  const auto answer = std::find_if(offered->begin(), offered->end(), [&](const auto& order) {
    return order.key.size() == 4 && order.key[1] == "Aspirin";
  });
  ASSERT_NE(answer, offered->end()) << "an answer to the aspirin's question";
  EXPECT_EQ(answer->text.rfind(aspirin + ": ", 0), 0u) << answer->text;
}

}  // namespace
}  // namespace app
