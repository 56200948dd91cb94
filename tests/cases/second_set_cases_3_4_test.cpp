// Cases 3 and 4 of the second case set (cases-2/): every reference path
// their guides write down is played by keys on the scripted platform and
// earns exactly the score and rating the guide gives it. The guides head
// these paths "**Second set, case 3, part 1, best path: ...**", so that
// they are never played against the first set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "support/case_driver.h"
#include "support/reference_paths.h"

namespace {

namespace fs = std::filesystem;

const fs::path second_set = fs::path(WARDROUND_CASES_DIR).parent_path() / "cases-2";
const char* const guides[] = {"pe-in-pregnancy.md", "hyperkalaemia-aki.md"};

std::vector<ReferencePath> second_set_paths() {
  const std::regex heading(R"(^\*\*Second set, case (\d+), part (\d+), (\w+) path: (-?\d+) points \((\w+)\)\*\*)");
  std::vector<ReferencePath> paths;
  for (const char* guide : guides) {
    std::ifstream in(fs::path(WARDROUND_DOCS_DIR) / "cases" / guide);
    EXPECT_TRUE(in) << "no guide " << guide;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, heading)) continue;
      ReferencePath path{std::string(guide) + ":" + std::to_string(number),
                         std::stoi(m[1]),
                         std::stoi(m[2]),
                         m[3],
                         std::stoi(m[4]),
                         m[5],
                         {}};
      while (std::getline(in, line) && line.rfind("```", 0) != 0) ++number;
      while (std::getline(in, line) && line.rfind("```", 0) != 0) {
        ++number;
        if (!line.empty()) path.orders.push_back(order_keys(line).front());
      }
      paths.push_back(path);
    }
  }
  return paths;
}

void load_second_set(console::ScriptedPlatform& platform) {
  for (const auto& entry : fs::directory_iterator(second_set)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    platform.files[entry.path().filename().string()] = data.str();
  }
  platform.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
}

// The best path's printout of each part is kept byte for byte; run with
// WARDROUND_UPDATE_GOLDEN=1 to write them anew after a case text changes.
void compare_with_golden(const ReferencePath& path, const std::string& printout) {
  const fs::path file =
      fs::path(WARDROUND_TESTS_DIR) / "cases" / "golden" /
      ("set2-case" + std::to_string(path.case_no) + "-" + std::to_string(path.part) + "-" + path.name + ".txt");
  if (std::getenv("WARDROUND_UPDATE_GOLDEN")) {
    std::ofstream(file, std::ios::binary) << printout;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden printout " << file;
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printout, golden) << path.where << " differs from " << file;
}

TEST(SecondSetCases3And4, EveryGuidedPathScoresAsTheGuideSays) {
  const auto paths = second_set_paths();
  EXPECT_GE(paths.size(), 12u);
  for (const auto& path : paths) {
    console::ScriptedPlatform platform;
    load_second_set(platform);
    const PartResult result = play_part(platform, path.case_no, path.part, path.orders);
    EXPECT_TRUE(result.keys_all_used) << path.where;
    EXPECT_EQ(result.score, path.score) << path.where << " " << path.name;
    EXPECT_EQ(result.rating, path.rating) << path.where << " " << path.name;
    EXPECT_NE(result.printout.find("YOUR SCORE IS: " + std::to_string(path.score) + " out of 100"), std::string::npos)
        << path.where;
    if (path.name == "best") compare_with_golden(path, result.printout);
  }
}

// Each part has its best path at 90 or more, and a careless (poor) path and
// the shotgun path below 70.
TEST(SecondSetCases3And4, EveryPartHasAnExcellentBestAndPoorCarelessAndShotgunPaths) {
  const auto paths = second_set_paths();
  for (const int case_no : {3, 4}) {
    for (const int part : {1, 2}) {
      for (const char* name : {"best", "poor", "shotgun"}) {
        const auto found = std::find_if(paths.begin(), paths.end(), [&](const ReferencePath& p) {
          return p.case_no == case_no && p.part == part && p.name == name;
        });
        ASSERT_NE(found, paths.end()) << "case " << case_no << " part " << part << " has no " << name << " path";
        if (std::string(name) == "best")
          EXPECT_GE(found->score, 90) << found->where;
        else
          EXPECT_LT(found->score, 70) << found->where;
      }
    }
  }
}

}  // namespace
