// Every reference path written down in docs/cases/*.md is played through
// the program on the scripted platform and earns exactly the score and the
// rating the guide gives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "console/fact_io.h"
#include "support/case_driver.h"
#include "support/case_files.h"
#include "support/reference_paths.h"

namespace {

// The best path's printout of each part is kept byte for byte (those of a
// second set under golden/<set>/); run with WARDROUND_UPDATE_GOLDEN=1 to
// write them anew after a case text changes.
void compare_with_golden(const ReferencePath& path, const std::string& printout) {
  const std::string dir =
      std::string(WARDROUND_TESTS_DIR) + "/cases/golden/" + (path.set == "cases" ? "" : path.set + "/");
  const std::string file =
      dir + "case" + std::to_string(path.case_no) + "-" + std::to_string(path.part) + "-" + path.name + ".txt";
  if (std::getenv("WARDROUND_UPDATE_GOLDEN")) {
    std::ofstream(file, std::ios::binary) << printout;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden printout " << file;
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printout, golden) << path.where << " differs from " << file;
}

TEST(CasePaths, EveryGuidedPathScoresAsTheGuideSays) {
  const auto paths = reference_paths(WARDROUND_DOCS_DIR "/cases");
  EXPECT_GE(paths.size(), 5u);
  for (const auto& path : paths) {
    console::ScriptedPlatform platform;
    load_case_set(platform, path.set);
    platform.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
    const PartResult result = play_part(platform, path.case_no, path.part, path.orders);
    EXPECT_TRUE(result.keys_all_used) << path.where;
    EXPECT_EQ(result.score, path.score) << path.where << " " << path.name;
    EXPECT_EQ(result.rating, path.rating) << path.where << " " << path.name;
    EXPECT_NE(result.printout.find("YOUR SCORE IS: " + std::to_string(path.score) + " out of 100"), std::string::npos)
        << path.where;
    if (path.name == "best") compare_with_golden(path, result.printout);
  }
}

}  // namespace

namespace {

TEST(CasePaths, EveryBundledPartHasABestAPoorAndAShotgunPath) {
  console::ScriptedPlatform platform;
  load_bundled_cases(platform);
  console::Console con(platform);
  kb::FactStore facts;
  console::load_facts(con, facts, kb::Group::catalog_db, "MEDCASE.DBA");
  const auto paths = reference_paths(WARDROUND_DOCS_DIR "/cases");
  for (const auto& entry : facts.all<kb::case_avail>()) {
    for (int part = 1; part <= entry.parts; ++part) {
      for (const char* name : {"best", "poor", "shotgun"}) {
        const bool found = std::any_of(paths.begin(), paths.end(), [&](const ReferencePath& p) {
          return p.set == "cases" && p.case_no == entry.number && p.part == part && p.name == name;
        });
        EXPECT_TRUE(found) << "case " << entry.number << " part " << part << " has no " << name << " path";
      }
    }
  }
}

}  // namespace
