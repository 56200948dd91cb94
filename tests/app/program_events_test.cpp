// The program's events for a server's replay and the page's screen-reader
// view: each kind in the order the learner meets it, each after the screen
// it concerns, bounded, and none unless the platform asks for them.
#include "app/program_events.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "console/failure_notice.h"
#include "reliability/small_case_set.h"
#include "support/screen_reading.h"
#include "support/temp_directory.h"

namespace app {
namespace {

struct EventRun : ::testing::Test {
  console::testing_support::TempDirectory dir;
  console::ScriptedPlatform platform;

  EventRun() {
    platform.files = reliability::small_case_set();
    reliability::press_whole_run(platform);
  }

  void run(bool recorded) {
    const std::string db = dir.file("class.db");
    PlayRecorder recorder([db](std::string& error) { return records::open_sqlite_store(db, error); }, "Ada");
    ProgramEvents events(recorded ? &recorder : nullptr);
    console::Console con(platform);
    kb::FactStore facts;
    console::Session s{con, facts, &events};
    ASSERT_EQ(reliability::run_program(s).kind, reliability::Ending::exited);
  }

  // The kinds of the events a replay marks (those of the learner's part).
  std::vector<std::string> kinds() const {
    static const std::set<std::string> part_kinds{"part_start", "order", "result", "score", "critique", "part_end"};
    std::vector<std::string> all;
    for (const auto& event : platform.events)
      if (part_kinds.contains(event.kind)) all.push_back(event.kind);
    return all;
  }
  // Every event as "kind fields", in order.
  std::vector<std::pair<std::string, nlohmann::json>> all() const {
    std::vector<std::pair<std::string, nlohmann::json>> events;
    for (const auto& event : platform.events) events.emplace_back(event.kind, nlohmann::json::parse(event.json));
    return events;
  }
  const console::ScriptedPlatform::EventRecord& first(const std::string& kind) const {
    for (const auto& event : platform.events)
      if (event.kind == kind) return event;
    throw std::runtime_error("no " + kind + " event");
  }
};

TEST_F(EventRun, APartPlayedGivesEachKindInTurnEachAfterItsScreen) {
  platform.events_wanted = true;
  run(true);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"part_start", "order", "result", "score", "critique", "part_end"}));
  for (const auto& event : platform.events) {
    const auto fields = nlohmann::json::parse(event.json);
    EXPECT_TRUE(fields.is_object()) << event.json;
    EXPECT_EQ(event.json.find('\n'), std::string::npos);
  }
  const auto start = nlohmann::json::parse(first("part_start").json);
  EXPECT_EQ(start["case"], 0);
  EXPECT_EQ(start["part"], 1);
  EXPECT_EQ(start["title"], "Anaemia");
  EXPECT_EQ(start["part_text"], "part 1 of 1");
  std::string error;
  const auto plays = records::open_sqlite_store(dir.file("class.db"), error)->all_plays(error);
  ASSERT_TRUE(plays && plays->size() == 1) << error;
  EXPECT_EQ(start["attempt"], plays->front().attempt) << "the record's attempt name";
  const auto order = nlohmann::json::parse(first("order").json);
  EXPECT_EQ(order["key"], (std::vector<std::string>{"Labs", "CBC"}));
  EXPECT_EQ(order["text"], "Full blood count");
  EXPECT_TRUE(on_screen(first("result").screen, "Hb 82 g/L")) << "the result is on the screen first";
  const auto score = nlohmann::json::parse(first("score").json);
  EXPECT_EQ(score["score"], 90);
  EXPECT_EQ(score["rating"], "excellent");
  EXPECT_TRUE(on_screen(first("score").screen, "Superb"));
  EXPECT_TRUE(on_screen(first("critique").screen, "CASE DISCUSSION:"));
  EXPECT_EQ(nlohmann::json::parse(first("part_end").json)["how"], "finished");
}

// The screen as a screen reader's view needs it: the catalogue, the chart
// read, the menus with their bar, advice, the escape question, the result,
// the marks of ordered items, the score and the critique.
TEST_F(EventRun, WhatWaitsOnTheScreenIsToldAsItChanges) {
  using console::Key;
  using console::KeyKind;
  platform = console::ScriptedPlatform();  // keys of its own
  platform.files = reliability::small_case_set();
  platform.files["TEXT01.TXT"] += "[advice, Labs]\nThink of the blood.\n";
  const Key enter = Key::of(KeyKind::cr), f10 = Key::f(10);
  platform.press({enter, enter, Key::of(KeyKind::down), Key::of(KeyKind::up), enter, Key::f(1), Key::ch('x'),
                  Key::of(KeyKind::esc), Key::ch('n'), enter, Key::ch('x'), f10, f10, Key::ch('k'), f10, enter, enter});
  platform.events_wanted = true;
  run(false);
  const auto events = all();
  using nlohmann::json;
  // Index of the first event of `kind` after `from` whose fields hold `part`.
  const auto find = [&](const std::string& kind, const json& part, std::size_t from = 0) {
    for (std::size_t i = from; i < events.size(); ++i) {
      if (events[i].first != kind) continue;
      bool holds = true;
      for (const auto& [name, value] : part.items()) holds = holds && events[i].second.value(name, json()) == value;
      if (holds) return i;
    }
    ADD_FAILURE() << "no " << kind << " with " << part.dump();
    return events.size();
  };
  const auto cases = find("menu", {{"kind", "cases"}, {"entries", {"Anaemia", "Leave"}}, {"highlighted", 1}});
  const auto presentation = find("chart", {{"first", 1}}, cases);
  ASSERT_LT(presentation, events.size());
  EXPECT_EQ(events[presentation].second["lines"][0], "A 30-year-old with fatigue.");
  const auto categories =
      find("menu", {{"kind", "choice"}, {"title", ""}, {"entries", {"Labs", "review", "Done"}}, {"highlighted", 1}},
           presentation);
  ASSERT_LT(categories + 2, events.size());
  EXPECT_EQ(events[categories + 1],
            (std::pair<std::string, json>{"highlight", {{"highlighted", 2}, {"entry", "review"}}}));
  EXPECT_EQ(events[categories + 2],
            (std::pair<std::string, json>{"highlight", {{"highlighted", 1}, {"entry", "Labs"}}}));
  const auto items = find("menu",
                          {{"kind", "items"},
                           {"title", "Labs"},
                           {"entries", {"Full blood count", "Chart", "Leave"}},
                           {"ordered", {false, false, false}}},
                          categories);
  const auto advice = find("advice", {{"lines", {"Think of the blood."}}}, items);
  const auto question = find("question", {{"answers", {"Y", "N"}}}, advice);
  ASSERT_LT(question + 1, events.size());
  EXPECT_NE(events[question].second["text"].get<std::string>().find("abandon this case"), std::string::npos);
  EXPECT_EQ(events[question + 1].first, "menu") << "the menu is told again once the question is answered";
  const auto result = find("result", {{"key", {"Labs", "CBC"}}, {"lines", {"Hb 82 g/L (130-170)"}}}, question);
  find("menu", {{"kind", "items"}, {"ordered", {true, false, false}}}, result);
  const auto score = find("score", {{"score", 90}, {"rating", "excellent"}, {"comment", "Superb"}}, result);
  const auto critique = find("critique", json::object(), score);
  ASSERT_LT(critique, events.size());
  const auto lines = events[critique].second["lines"];
  for (const char* line :
       {"CASE DISCUSSION:", "Iron deficiency is common.", "CASE CRITIQUE:", "Good: the count shows the anaemia."})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " in " << lines.dump();
  find("menu", {{"title", "What Next?"}}, critique);
  // A view is told again only when it changed: no two the same in a row.
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_NE(events[i], events[i - 1]) << events[i].first;
}

// The title screens take no keys: their words are told, and how long each
// stays, and then that they are over, before the catalogue.
TEST_F(EventRun, TheTitleScreensTellTheirWordsHowLongTheyStayAndWhenTheyAreOver) {
  // Drawing characters (a box corner, a block, a line) around and between words.
  platform.files["WINDOWS.DBA"] +=
      "window_text(\"title\",0,0,\"\xC9\xCD\xCD\xBB\")\n"
      "window_text(\"title\",5,3,\"See \xB3 Treat\")\n"
      "window_text(\"title\",2,3,\"Case  simulations\xDB\")\n"
      "window_text(\"author\",4,1,\"Written by us\")\n";
  platform.events_wanted = true;
  run(false);
  const auto events = all();
  ASSERT_GE(events.size(), 4u);
  using nlohmann::json;
  EXPECT_EQ(events[0],
            (std::pair<std::string, json>{"pause", {{"lines", {"Case simulations", "See Treat"}}, {"seconds", 6}}}));
  EXPECT_TRUE(on_screen(platform.events[0].screen, "Case  simulations")) << "the title is on the screen first";
  EXPECT_EQ(events[1], (std::pair<std::string, json>{"pause", {{"lines", {"Written by us"}}, {"seconds", 10}}}));
  EXPECT_TRUE(on_screen(platform.events[1].screen, "Written by us"));
  EXPECT_EQ(events[2], (std::pair<std::string, json>{"pause_end", json::object()}));
  EXPECT_FALSE(on_screen(platform.events[2].screen, "Written by us")) << "told once the screen is gone";
  EXPECT_EQ(events[3].first, "menu");
  EXPECT_EQ(events[3].second["kind"], "cases");
}

TEST_F(EventRun, LongTextsAreCutToBoundedLists) {
  std::string discussion = "[discussion]\n";
  for (int i = 0; i < 150; ++i) discussion += std::string(200, 'a') + "\n";
  platform.files["TEXT01.TXT"] += discussion;
  platform.events_wanted = true;
  run(false);
  const auto fields = nlohmann::json::parse(first("critique").json);
  EXPECT_EQ(fields["lines"].size(), ProgramEvents::most_listed);
  EXPECT_EQ(fields["lines"][2].get<std::string>(), std::string(ProgramEvents::most_line_bytes, 'a'));
  EXPECT_EQ(fields["cut"], true);
}

TEST_F(EventRun, WithoutRecordsTheAttemptIsEmpty) {
  platform.events_wanted = true;
  run(false);
  ASSERT_FALSE(platform.events.empty());
  EXPECT_EQ(nlohmann::json::parse(first("part_start").json)["attempt"], "");
}

TEST_F(EventRun, APlatformThatDoesNotAskGetsNone) {
  run(true);
  EXPECT_TRUE(platform.events.empty());
}

TEST(ProgramEvent, AFailuresNoticeIsToldWithItsLines) {
  console::ScriptedPlatform platform;
  platform.events_wanted = true;
  platform.press({console::Key::ch('x')});
  console::Console con(platform);
  kb::FactStore facts;
  facts.assert_last(kb::color{"warning", 78, 79, 0});
  ProgramEvents events(nullptr);
  console::Session s{con, facts, &events};
  console::show_failure_notice(s, "The chart was not printed:", "the printer is out of paper");
  ASSERT_EQ(platform.events.size(), 1u);
  EXPECT_EQ(platform.events[0].kind, "notice");
  EXPECT_EQ(nlohmann::json::parse(platform.events[0].json)["lines"],
            (std::vector<std::string>{"The chart was not printed:", "the printer is out of paper", "",
                                      "Press any key to go on."}));
  EXPECT_TRUE(on_screen(platform.events[0].screen, "out of paper")) << "the notice is on the screen first";
}

TEST(ProgramEvent, AKindOrTextTheChannelCannotCarryIsRefused) {
  console::ScriptedPlatform platform;
  platform.events_wanted = true;
  console::Console con(platform);
  EXPECT_TRUE(con.program_event("part_end", R"({"how":"finished"})"));
  EXPECT_FALSE(con.program_event("", "{}"));
  EXPECT_FALSE(con.program_event("Order", "{}"));
  EXPECT_FALSE(con.program_event("order;x", "{}"));
  EXPECT_FALSE(con.program_event("order", "{\"a\":\"\a\"}"));
  EXPECT_FALSE(con.program_event("order", "{\n}"));
  EXPECT_FALSE(con.program_event("order", std::string(console::most_event_bytes, ' ')));
  EXPECT_EQ(platform.events.size(), 1u);
}

}  // namespace
}  // namespace app
