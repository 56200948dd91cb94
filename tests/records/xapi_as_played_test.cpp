// The statements of an attempt read from its record while it is played are
// those of the attempt once it is over: the same id is the same statement,
// whatever the rules add to the orders, however they are sorted, and
// however long the learner stays at "What Next?". A learning record store
// sent each as it happens and a download made later never disagree.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/play_recorder.h"
#include "console/scripted_platform.h"
#include "records/record_store.h"
#include "records/xapi.h"
#include "support/case_driver.h"
#include "support/case_files.h"
#include "support/reference_paths.h"
#include "support/temp_directory.h"

namespace records {
namespace {

const std::string base = "https://teaching.example/wardround";

// Passes every word on to the recorder, and after each of its writes reads
// the attempt's statements, with the clock a minute on each time.
class ReadingAsPlayed final : public console::PlayObserver {
 public:
  ReadingAsPlayed(console::ScriptedPlatform& platform, app::PlayRecorder& recorder, std::string db)
      : platform_(platform), recorder_(recorder), db_(std::move(db)) {}

  void part_started(console::Session& s) override {
    tick();
    recorder_.part_started(s);
    attempt_ = recorder_.attempt();
    read();
  }
  void order_given(console::Session& s, const kb::NameList& key) override {
    tick();
    recorder_.order_given(s, key);
    read();
    ++orders;
  }
  void part_scored(console::Session& s) override {
    tick();
    recorder_.part_scored(s);
    read();
  }
  void part_ended(console::Session& s, console::PartEnd how) override {
    tick();
    tick();
    recorder_.part_ended(s, how);
    read();
  }
  void program_ending(console::Session& s) override { recorder_.program_ending(s); }

  // Each statement as first read, by id, and how many were read before the score.
  std::map<std::string, nlohmann::json> seen;
  std::vector<std::string> order;
  int orders = 0;

 private:
  void tick() {
    minutes_ += 1;
    platform_.set_time(10 + minutes_ / 60, minutes_ % 60, 0, 0);
  }
  void read() {
    std::string error;
    auto store = open_record_store(db_, error);
    ASSERT_TRUE(store) << error;
    const auto plays = store->plays({}, error);
    ASSERT_TRUE(plays) << error;
    for (const auto& play : *plays) {
      if (play.attempt != attempt_) continue;
      for (const auto& statement : xapi_statements(play, base)) {
        const std::string id = statement["id"];
        if (seen.emplace(id, statement).second) order.push_back(id);
        EXPECT_EQ(seen[id], statement) << "a statement changed after it was made";
      }
    }
  }

  console::ScriptedPlatform& platform_;
  app::PlayRecorder& recorder_;
  std::string db_;
  std::string attempt_;
  int minutes_ = 0;
};

TEST(XapiAsPlayed, EachStatementReadWhileTheAttemptIsPlayedIsTheSameOnceItIsOver) {
  int played = 0;
  for (const auto& path : reference_paths(WARDROUND_DOCS_DIR "/cases")) {
    if (path.set != "cases" || path.case_no != 0) continue;
    SCOPED_TRACE(path.name);
    console::testing_support::TempDirectory dir;
    const std::string db = dir.file("records.db");
    console::ScriptedPlatform platform;
    load_bundled_cases(platform);
    platform.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
    app::PlayRecorder recorder([&](std::string& why) { return open_record_store(db, why); }, "Ada");
    ReadingAsPlayed reader(platform, recorder, db);
    play_part(platform, path.case_no, path.part, path.orders, &reader);
    ++played;

    std::string error;
    auto store = open_record_store(db, error);
    ASSERT_TRUE(store) << error;
    const auto plays = store->plays({}, error);
    ASSERT_TRUE(plays && plays->size() == 1u) << error;
    std::vector<std::string> final_ids;
    for (const auto& statement : xapi_statements(plays->front(), base)) {
      final_ids.push_back(statement["id"]);
      EXPECT_EQ(reader.seen[final_ids.back()], statement) << "the last form differs from the one sent";
    }
    // Nothing read while playing is missing at the end, and each order the
    // learner gave had its statement when given.
    EXPECT_EQ(reader.seen.size(), final_ids.size());
    ASSERT_GE(reader.order.size(), 2u);
    EXPECT_EQ(reader.seen[reader.order.front()]["verb"]["id"], "http://adlnet.gov/expapi/verbs/initialized");
    EXPECT_EQ(reader.seen[reader.order.back()]["verb"]["id"], "http://adlnet.gov/expapi/verbs/completed");
    int responded = 0;
    for (const auto& id : reader.order)
      if (reader.seen[id]["verb"]["id"] == "http://adlnet.gov/expapi/verbs/responded") ++responded;
    EXPECT_EQ(responded, reader.orders);
  }
  EXPECT_GE(played, 3);
}

// The same order given twice has two statements, each its own.
TEST(XapiAsPlayed, AnOrderGivenAgainHasAStatementOfItsOwn) {
  Play play;
  play.attempt = "fe4c297c-bf07-4827-a773-b3af4db79969";
  play.start = {"Ada", 0, 1, "Chest pain", "part 1 of 3", "2026-01-05T10:00:00Z"};
  play.end.orders = {{{"Lab", "Trop"}, "Troponin", "2026-01-05T10:01:00Z", false},
                     {{"Missed", "ECG"}, "", "", true},
                     {{"Lab", "Trop"}, "Troponin", "2026-01-05T10:05:00Z", false}};
  const auto statements = xapi_statements(play, base);
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_NE(statements[1]["id"], statements[2]["id"]);
  EXPECT_EQ(statements[1]["object"]["id"], statements[2]["object"]["id"]);
  // The first keeps its id when the second comes.
  play.end.orders.pop_back();
  EXPECT_EQ(xapi_statements(play, base)[1]["id"], statements[1]["id"]);
}

}  // namespace
}  // namespace records
