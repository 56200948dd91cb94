// The debrief replay of one attempt: an asciicast v2 file of the part's
// output with a marker at each event, characters whole, within its size
// budget; and replays past their days are swept away.
#include "serve/replay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "serve/replay_sweep.h"
#include "support/temp_directory.h"

namespace serve {
namespace {

using console::testing_support::TempDirectory;
using nlohmann::json;

const std::string attempt = "6f1c2d3e-0000-4000-8000-000000000001";

struct ReplayFile : ::testing::Test {
  TempDirectory dir;
  std::chrono::steady_clock::time_point now{};
  ReplayRecorder::Clock clock = [this] { return now; };

  std::vector<json> lines() {
    std::ifstream in(replay_file(dir.path(), attempt));
    std::vector<json> all;
    for (std::string line; std::getline(in, line);) all.push_back(json::parse(line));
    return all;
  }
  static ProgramEvent start() {
    return {"part_start",
            json{{"attempt", attempt}, {"title", "Acute chest pain"}, {"part_text", "part 1 of 3"}}.dump()};
  }
};

TEST_F(ReplayFile, HoldsThePartsOutputWithAMarkerAtEachEventAndWholeCharacters) {
  ReplayRecorder replay(dir.path(), most_replay_bytes, clock);
  replay.screen_output("before the part");
  replay.program_event(start());
  EXPECT_EQ(replay.attempt(), attempt);
  now += std::chrono::milliseconds(1500);
  replay.screen_output("caf\xc3");  // é cut in two
  replay.screen_output("\xa9 \xff");
  now += std::chrono::seconds(2);
  replay.program_event({"order", R"({"key":["Rx","Aspirin"],"text":"Aspirin: 300 mg"})"});
  replay.program_event({"score", R"({"score":92,"rating":"excellent"})"});
  replay.program_event({"critique", "{}"});
  replay.program_event({"part_start_later", "{}"});  // a kind it does not know: no marker
  replay.program_event({"part_end", R"({"how":"finished"})"});
  replay.screen_output("after the part");
  EXPECT_EQ(replay.attempt(), "");

  const auto all = lines();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0]["version"], 2);
  EXPECT_EQ(all[0]["width"], 80);
  EXPECT_EQ(all[0]["height"], 25);
  EXPECT_EQ(all[0]["title"], "Acute chest pain, part 1 of 3");
  EXPECT_TRUE(all[0]["timestamp"].is_number_integer());
  EXPECT_EQ(all[1], json::parse(R"([1.5, "o", "caf"])"));
  EXPECT_EQ(all[2], json::parse(R"([1.5, "o", "\u00e9 \ufffd"])")) << "whole, and U+FFFD for a stray byte";
  EXPECT_EQ(all[3], json::parse(R"([3.5, "m", "Order: Aspirin: 300 mg"])"));
  EXPECT_EQ(all[4], json::parse(R"j([3.5, "m", "Score: 92 (excellent)"])j"));
  EXPECT_EQ(all[5], json::parse(R"([3.5, "m", "Discussion and critique"])"));
}

TEST_F(ReplayFile, StopsAtItsBudgetWithAMarkerSayingSo) {
  const std::size_t budget = 4096;
  ReplayRecorder replay(dir.path(), budget, clock);
  replay.program_event(start());
  for (int i = 0; i < 100; ++i) replay.screen_output(std::string(100, 'x'));
  replay.close();
  const auto size = std::filesystem::file_size(replay_file(dir.path(), attempt));
  EXPECT_LE(size, budget + 100);
  const auto all = lines();
  EXPECT_EQ(all.back()[1], "m");
  EXPECT_NE(all.back()[2].get<std::string>().find("size budget"), std::string::npos);
}

TEST_F(ReplayFile, AnAttemptNameThatIsNoProgramsMakesNoFile) {
  EXPECT_TRUE(replay_file(dir.path(), "../../etc/passwd").empty());
  EXPECT_TRUE(replay_file(dir.path(), "").empty());
  ReplayRecorder replay(dir.path(), most_replay_bytes, clock);
  replay.program_event({"part_start", R"({"attempt":"../x"})"});
  replay.screen_output("text");
  EXPECT_EQ(replay.attempt(), "");
  EXPECT_FALSE(std::filesystem::exists(replay_directory(dir.path()) / "..x.cast"));
}

TEST(Utf8, ACharacterCutShortAtTheEndWaits) {
  const struct {
    std::string bytes;
    std::size_t complete;
  } cases[] = {{"abc", 3},
               {"a\xc3", 1},
               {"a\xc3\xa9", 3},
               {"\xe2\x94", 0},
               {"\xe2\x94\x80", 3},
               {"\xf0\x9f\x98", 0},
               {"\xf0\x9f\x98\x80", 4},
               {"\x80\x80\x80\x80", 4},
               {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(complete_utf8_length(c.bytes), c.complete) << c.bytes.size();
}

TEST(ReplaySweep, DeletesOnlyReplaysPastTheirDays) {
  TempDirectory data;
  const auto learner = data.path() + "/learner-1";
  std::filesystem::create_directories(replay_directory(learner));
  const auto old_file = replay_directory(learner) / "old.cast", new_file = replay_directory(learner) / "new.cast",
             other = replay_directory(learner) / "notes.txt";
  for (const auto& file : {old_file, new_file, other}) std::ofstream(file) << "x";
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(old_file, now - std::chrono::hours(24 * 31));
  std::filesystem::last_write_time(other, now - std::chrono::hours(24 * 31));
  std::filesystem::last_write_time(new_file, now - std::chrono::hours(24 * 29));
  EXPECT_EQ(sweep_replays(data.path(), 30, now), 1);
  EXPECT_FALSE(std::filesystem::exists(old_file));
  EXPECT_TRUE(std::filesystem::exists(new_file));
  EXPECT_TRUE(std::filesystem::exists(other)) << "only replays";
}

}  // namespace
}  // namespace serve
