// The second bundled case set (cases-2): every part has its
// best, poor and shotgun paths in its guide, and they rate as the scoring
// rules ask. Each path's score and printout are played and compared by
// CasePaths.EveryGuidedPathScoresAsTheGuideSays; this table adds what a
// set must hold for each of its parts.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/param_names.h"
#include "support/reference_paths.h"

namespace {

struct SetPart {
  const char* name;
  int case_no, part;
};
// Anaphylaxis in a child, vomiting blood, opioid toxicity, breathless in
// pregnancy, high potassium with failing kidneys.
const SetPart second_set_parts[] = {{"case0_part1", 0, 1}, {"case0_part2", 0, 2}, {"case1_part1", 1, 1},
                                    {"case1_part2", 1, 2}, {"case1_part3", 1, 3}, {"case2_part1", 2, 1},
                                    {"case2_part2", 2, 2}, {"case3_part1", 3, 1}, {"case3_part2", 3, 2},
                                    {"case4_part1", 4, 1}, {"case4_part2", 4, 2}};

class SecondSetPaths : public ::testing::TestWithParam<SetPart> {
 protected:
  const ReferencePath* find(const char* name) const {
    static const auto paths = reference_paths(WARDROUND_DOCS_DIR "/cases");
    const auto it = std::find_if(paths.begin(), paths.end(), [&](const ReferencePath& p) {
      return p.set == "cases-2" && p.case_no == GetParam().case_no && p.part == GetParam().part && p.name == name;
    });
    return it == paths.end() ? nullptr : &*it;
  }
};

TEST_P(SecondSetPaths, BestIsExcellentPoorAndShotgunArePoor) {
  const ReferencePath* best = find("best");
  ASSERT_NE(best, nullptr) << "no best path";
  EXPECT_GE(best->score, 90) << best->where;
  for (const char* name : {"poor", "shotgun"}) {
    const ReferencePath* path = find(name);
    ASSERT_NE(path, nullptr) << "no " << name << " path";
    EXPECT_LT(path->score, 70) << path->where;
    EXPECT_EQ(path->rating, "poor") << path->where;
  }
}

INSTANTIATE_TEST_SUITE_P(SecondSet, SecondSetPaths, ::testing::ValuesIn(second_set_parts), CaseName());

}  // namespace
