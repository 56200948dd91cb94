// The minimal example set of the author's guide, played by keys as a
// learner would: its best, mixed, careless and shotgun paths score as its
// README and critiques say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/case_driver.h"

namespace {

TEST(MinimalExamplePaths, PlayedByKeysTheyScoreAsTheGuideSays) {
  console::ScriptedPlatform files;
  for (const auto& entry : std::filesystem::directory_iterator(WARDROUND_DOCS_DIR "/examples/minimal")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    files.files[entry.path().filename().string()] = data.str();
  }
  files.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
  struct Path {
    const char* name;
    const char* orders;
    int score;
    const char* rating;
  };
  const Path paths[] = {
      {"best", "Assess,CBG Assess,Meds Treat,Glucose,Form,G20 Treat,Recheck Treat,Meal Treat,Admit", 100, "excellent"},
      {"mixed", "Assess,CBG Treat,Glucose,Form,G50 Treat,Home Treat,Admit", 10, "poor"},
      {"careless", "Assess,Meds Treat,Insulin", 0, "poor"},  // the points sum to -90
      {"shotgun",
       "Assess,CBG Assess,Meds Treat,Glucose,Form,G50 Treat,Insulin Treat,Recheck Treat,Meal Treat,Admit Treat,Home", 0,
       "poor"},  // the points sum to -30
  };
  for (const Path& path : paths) {
    console::ScriptedPlatform platform;
    platform.files = files.files;
    const PartResult result = play_part(platform, 0, 1, order_keys(path.orders));
    EXPECT_TRUE(result.keys_all_used) << path.name;
    EXPECT_EQ(result.score, path.score) << path.name;
    EXPECT_EQ(result.rating, path.rating) << path.name;
  }
}

}  // namespace
