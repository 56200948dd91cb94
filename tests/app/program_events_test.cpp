// The program's events for a server's replay: each kind in the order the
// learner meets it, each after the screen it concerns, and none unless
// the platform asks for them.
#include "app/program_events.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

  std::vector<std::string> kinds() const {
    std::vector<std::string> all;
    for (const auto& event : platform.events) all.push_back(event.kind);
    return all;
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
