#include "eval/scoring.h"

#include <vector>

#include "caserun/chart.h"
#include "eval/rules.h"
#include "support/screen_reading.h"
#include "support/session_fixture.h"

using namespace eval;

namespace {
const kb::NameList start{"start"};
const kb::NameList A{"lab", "cbc"};
const kb::NameList B{"drug", "abx"};
const kb::NameList C{"drug", "fluids"};
}  // namespace

struct Scoring : SessionFixture {
  Scoring() { caserun::reset_chart(s); }
  void score(const kb::NameList& key, int if_ordered, int if_not_ordered) {
    facts.assert_last(kb::score{key, static_cast<kb::Int>(if_ordered), static_cast<kb::Int>(if_not_ordered)});
  }
  void order(const kb::NameList& key) { facts.assert_last(kb::ordered{key}); }
  std::vector<int> totals() const {
    std::vector<int> points;
    for (const auto& t : facts.all<kb::total_score>()) points.push_back(t.points);
    return points;
  }
  std::vector<std::string> chart_lines() const { return ::chart_lines(facts); }
};

// The total is the score given: a sum below 0 is 0, on the chart as in the
// fact every later reader takes.
TEST_F(Scoring, SumsEveryScoreFactOnceFromTheStartTotalAndGivesNoneBelowZero) {
  struct Score {
    kb::NameList key;
    int if_ordered, if_not_ordered;
  };
  struct Case {
    const char* what;
    std::vector<Score> scores;
    kb::NameLists orders;
    int total;
  };
  const Case cases[] = {
      {"worked example", {{start, 100, 0}, {A, 0, -10}, {B, -15, 0}, {C, 5, 0}}, {B, C}, 80},
      {"start fact alone", {{start, 100, 0}}, {}, 100},
      {"start fact counted as start and in the sum", {{start, 100, 100}}, {}, 200},
      {"the first of two start facts starts", {{start, 50, 0}, {A, 1, 0}, {start, 30, 7}}, {A}, 58},
      {"no score facts", {}, {A}, 0},
      {"no start fact starts at 0", {{A, 0, 5}}, {}, 5},
      {"above 100 stays", {{start, 100, 0}, {A, 20, 0}}, {A}, 120},
      {"down to 0", {{start, 100, 0}, {A, -60, 0}, {B, 0, -40}}, {A}, 0},
      {"below 0 is given as 0", {{start, 100, 0}, {A, -60, 0}, {B, 0, -143}}, {A}, 0},
      {"below 0 without a start fact", {{A, 0, -5}}, {}, 0},
      {"equal ordered facts count once", {{A, 3, 0}}, {A, A}, 3},
      {"equal score facts both count", {{A, 3, 0}, {A, 4, 0}}, {A}, 7},
      {"whole keys only", {{A, 3, 1}}, {{"lab"}, {"lab", "cbc", "diff"}}, 1},
      {"wraps above 32767, below 0", {{start, 32767, 0}, {A, 1, 0}}, {A}, 0},
      {"wraps below -32768", {{A, -32768, 0}, {B, 0, -1}}, {A}, 32767},
  };
  for (const auto& c : cases) {
    facts.retract_all<kb::score>();
    facts.retract_all<kb::ordered>();
    caserun::reset_chart(s);
    for (const auto& sc : c.scores) score(sc.key, sc.if_ordered, sc.if_not_ordered);
    for (const auto& key : c.orders) order(key);
    ASSERT_TRUE(score_part(s)) << c.what;
    EXPECT_EQ(totals(), std::vector{c.total}) << c.what;
    EXPECT_EQ(chart_lines(), std::vector<std::string>{"YOUR SCORE IS: " + std::to_string(c.total) + " out of 100"})
        << c.what;
  }
}

TEST_F(Scoring, TheScoreLineAndSeparatorFollowTheChartSoFar) {
  caserun::add_chart_line(s, "CASE CRITIQUE:");
  text({"line"}, "----------");
  text({"line"}, "==========");
  facts.assert_last(kb::total_score{55});
  facts.assert_last(kb::total_score{66});
  score(start, 90, 0);
  ASSERT_TRUE(score_part(s));
  EXPECT_EQ(totals(), std::vector{90});
  EXPECT_EQ(chart_lines(),
            (std::vector<std::string>{"CASE CRITIQUE:", "YOUR SCORE IS: 90 out of 100", "----------", "=========="}));
}

TEST_F(Scoring, FailsWithoutAChartPositionButKeepsTheTotal) {
  facts.retract_all<kb::chart_posn>();
  score(start, 70, 0);
  EXPECT_FALSE(score_part(s));
  EXPECT_EQ(totals(), std::vector{70});
  EXPECT_TRUE(chart_lines().empty());
}

TEST_F(Scoring, ImpliedOrdersEarnTheirPointsIncludingHowManyCounts) {
  const kb::NameList thorough{"exam", "thorough"};
  facts.assert_last(kb::rule{"how_many", {A, B, C}, thorough});
  facts.assert_last(kb::rule{"if_then", {C}, {"bonus"}});
  score({"exam", "thorough", "qty", "2"}, 10, 0);
  score({"bonus"}, 1, 0);
  struct Case {
    kb::NameLists orders;
    int total;
  };
  const Case cases[] = {{{A, C}, 11}, {{A}, 0}, {{A, B, C}, 1}};
  for (const auto& c : cases) {
    facts.retract_all<kb::ordered>();
    for (const auto& key : c.orders) order(key);
    apply_rules(s);
    ASSERT_TRUE(score_part(s));
    EXPECT_EQ(totals(), std::vector{c.total}) << c.orders.size() << " ordered";
  }
}
