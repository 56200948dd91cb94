// The minimal case set of the author's guide, docs/examples/minimal: it
// must stay clean under the checker, and play to the totals its critiques
// promise.
#include <sstream>

#include "app/checker/check_directory.h"
#include "app/checker/replay.h"
#include "checker/case_set_fixture.h"

namespace {

const std::string example_dir = std::string(WARDROUND_DOCS_DIR) + "/examples/minimal";

TEST(MinimalExample, IsCleanUnderTheChecker) {
  std::ostringstream out;
  EXPECT_EQ(checker::check_directory(example_dir, out), 0);
  EXPECT_EQ(
      case_set::lines_of(out.str()),
      (std::vector<std::string>{
          "CASE01.DBA: case 0 part 1 (Hypoglycaemia on gliclazide): 1 frame, 2 item menus, 8 items, 11 rules, "
          "14 scores; totals from -105 to 100; 0 errors, 0 warnings",
          "CASE01.DBA: impact: the shotgun path scores -30 (poor); 4 orders marked \"!\", the best total with any "
          "of them 50 (poor)",
          "wardround-check: 1 part checked, 0 errors, 0 warnings"}));
}

// Each path, its total and the rules that fire: every rule kind holds on
// one of them.
TEST(MinimalExample, ReplaysToTheTotalsOfItsCritiques) {
  struct Path {
    std::vector<std::string> orders;
    const char* total;
    std::vector<const char*> rule_lines;
  };
  const Path paths[] = {
      {{"Assess,CBG", "Assess,Meds", "Treat,Glucose,Form,G20", "Treat,Recheck", "Treat,Meal", "Treat,Admit"},
       "Total: 100 out of 100, rated excellent",
       {"CASE01.DBA:25: if_any adds Flag,Treated", "CASE01.DBA:32: if_any adds Flag,Decided",
        "CASE01.DBA:39: how_many adds Bundle,Core,qty,4"}},
      {{"Assess,CBG", "Treat,Glucose,Form,G50", "Treat,Home", "Treat,Admit"},
       "Total: 10 out of 100, rated poor",
       {"CASE01.DBA:28: then_if adds Harm,G50", "CASE01.DBA:35: if_then adds Harm,Home",
        "CASE01.DBA:37: if_all adds Harm,Both_ways", "CASE01.DBA:39: how_many adds Bundle,Core,qty,2"}},
      {{"Assess,Meds", "Treat,Insulin"},
       "Total: 0 out of 100 (the points sum to -90), rated poor",
       {"CASE01.DBA:21: if_not adds Missed,CBG", "CASE01.DBA:26: not_if adds Missed,Glucose",
        "CASE01.DBA:33: not_if adds Missed,Admit", "CASE01.DBA:39: how_many adds Bundle,Core,qty,0"}},
  };
  for (const Path& p : paths) {
    std::ostringstream out, err;
    ASSERT_EQ(checker::replay_part(example_dir, 0, 1, p.orders, out, err), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find(std::string("\n") + p.total + "\n"), std::string::npos) << text;
    for (const char* line : p.rule_lines)
      EXPECT_NE(text.find(std::string("  ") + line + "\n"), std::string::npos) << line;
    EXPECT_NE(text.find("CASE CRITIQUE:"), std::string::npos);
  }
}

}  // namespace
