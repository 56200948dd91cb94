// A bundled plan whose losses add up to more than 100, played by keys: the
// critique still charges every loss in full, and the learner is given 0
// everywhere the score goes (the chart, the score screen, the program's
// score event, the record and its xAPI statement).
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>

#include "app/play_recorder.h"
#include "app/program_events.h"
#include "records/xapi.h"
#include "support/case_driver.h"
#include "support/case_files.h"
#include "support/reference_paths.h"
#include "support/screen_reading.h"
#include "support/temp_directory.h"

namespace {

// The points of the critique's bracketed losses, "(-25)", summed.
int charged_points(const std::string& printout) {
  const std::regex loss(R"(\((-\d+)\))");
  int sum = 0;
  for (auto it = std::sregex_iterator(printout.begin(), printout.end(), loss); it != std::sregex_iterator(); ++it)
    sum += std::stoi((*it)[1]);
  return sum;
}

const ReferencePath& shotgun_path(const std::vector<ReferencePath>& paths, int case_no, int part) {
  for (const auto& p : paths)
    if (p.set == "cases" && p.case_no == case_no && p.part == part && p.name == "shotgun") return p;
  throw std::runtime_error("no shotgun path for the part");
}

TEST(ScoreFloor, AShotgunPlanLosingMoreThan100IsGivenZeroEverywhere) {
  const auto paths = reference_paths(WARDROUND_DOCS_DIR "/cases");
  const ReferencePath& path = shotgun_path(paths, 2, 1);  // sepsis, part 1
  console::testing_support::TempDirectory dir;
  const std::string db = dir.file("class.db");
  app::PlayRecorder recorder([db](std::string& error) { return records::open_sqlite_store(db, error); }, "Ada");
  app::ProgramEvents events(&recorder);
  console::ScriptedPlatform platform;
  load_bundled_cases(platform);
  platform.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
  platform.events_wanted = true;
  const PartResult result = play_part(platform, path.case_no, path.part, path.orders, &events);
  ASSERT_TRUE(result.keys_all_used);

  EXPECT_LT(charged_points(result.printout), -100) << "every loss is still charged in full";
  EXPECT_NE(result.printout.find("YOUR SCORE IS: 0 out of 100"), std::string::npos);
  EXPECT_EQ(result.score, 0);

  const auto score_event =
      std::find_if(platform.events.begin(), platform.events.end(), [](const auto& e) { return e.kind == "score"; });
  ASSERT_NE(score_event, platform.events.end());
  const auto score_fields = nlohmann::json::parse(score_event->json);
  EXPECT_EQ(score_fields["score"], 0);
  EXPECT_EQ(score_fields["rating"], "poor");
  EXPECT_TRUE(on_screen(score_event->screen, "Your score is 0   ")) << "the bottle's counter";

  std::string error;
  const auto plays = records::open_sqlite_store(db, error)->all_plays(error);
  ASSERT_TRUE(plays && plays->size() == 1) << error;
  EXPECT_EQ(plays->front().end.score, 0);
  EXPECT_EQ(plays->front().end.rating, "poor");
  std::string lines;
  records::XapiWriter("https://teaching.example/wardround").append_statements(plays->front(), lines);
  ASSERT_GT(lines.size(), 2u);
  const auto statement = nlohmann::json::parse(lines.substr(lines.rfind('\n', lines.size() - 2) + 1));
  EXPECT_EQ(statement["verb"]["display"]["en-US"], "completed");
  EXPECT_EQ(statement["result"]["score"]["raw"], 0);
}

}  // namespace
