#include "app/checker/impact.h"

#include <functional>
#include <sstream>

#include "app/checker/check_directory.h"
#include "app/checker/evaluation.h"
#include "app/checker/names.h"
#include "app/checker/replay.h"
#include "checker/case_set_fixture.h"

namespace {

class Impact : public case_set::Fixture {
 protected:
  std::optional<checker::NamedPart> load() {
    write_files();
    std::ostringstream err;
    auto named = checker::load_named_part(dir.string(), 0, 1, err);
    EXPECT_TRUE(named) << err.str();
    return named;
  }
};

TEST_F(Impact, TheTableGivesTheBestTotalWithAndWithoutEveryOrder) {
  write_files();
  std::ostringstream out, err;
  ASSERT_EQ(checker::print_part_impact(dir.string(), 0, 1, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "Impact of each order in case 0 part 1 (Anaemia)\n\n"
            "Best total 100 (excellent), worst -25 (poor).\n"
            "The shotgun path (every item of every menu, the first answer of every question) scores 60 (poor).\n\n"
            "  order               best with it          best without it\n"
            "  Labs,CBC            100 (excellent)       55 (poor)\n"
            "  Labs,Ferritin       100 (excellent)       85 (good)\n"
            "  Rx,Iron             100 (excellent)       90 (excellent)\n"
            "  Rx,Iron,Route,Oral  100 (excellent)       90 (excellent)\n"
            "  Rx,Iron,Route,IV    70 (fair)             100 (excellent)\n"
            "! Plan,Transfuse      60 (poor)             100 (excellent)\n"
            "  Labs,Workup         100 (excellent)       85 (good)\n"
            "  Missed,CBC          55 (poor)             100 (excellent)\n\n"
            "Orders marked \"!\" that still allow 70 or more: none\n\n"
            "Omissions that allow more than a choice marked wrong for the same step: none\n\n"
            "The best answer is listed first in 1 of the 1 questions whose answers score differently (by chance "
            "about 0.5).\n");
}

TEST_F(Impact, TheTableListsAnOmissionThatScoresAboveAWrongChoice) {
  files.at("CASE01.DBA") +=
      "rule(\"if_not\",[[\"Rx\",\"Iron\",\"Route\",\"Oral\"]],[\"Missed\",\"Oral\"])\n"
      "score([\"Missed\",\"Oral\"],-5,0)\n";
  files.at("TEXT01.TXT") += "[critique, Missed, Oral]\n- No iron by mouth. (-5)\n";
  write_files();
  std::ostringstream out, err;
  ASSERT_EQ(checker::print_part_impact(dir.string(), 0, 1, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("Omissions that allow more than a choice marked wrong for the same step:\n"
                           "  without Rx,Iron,Route,Oral 85 (good), with Rx,Iron,Route,IV 65 (poor)\n"),
            std::string::npos)
      << out.str();
}

// Every choice of orders played through the rules and scores: the best
// total with and without each order, to hold the search's shortcuts (the
// groups, the ways of an item the rules cannot tell apart) against.
std::map<kb::NameList, checker::OrderBest> by_every_choice(const checker::PartFiles& part) {
  checker::Evaluator evaluator(part.facts.facts);
  std::map<kb::NameList, checker::OrderBest> best;
  const auto& items = part.model.items;
  std::vector<kb::NameList> orders;
  std::function<void(std::size_t)> choose = [&](std::size_t i) {
    if (i == items.size()) {
      const auto outcome = evaluator.evaluate(orders);
      for (const auto& [key, known] : part.range.orders) {
        auto& total = evaluator.holds(key) ? best[key].with : best[key].without;
        if (!total || outcome.total > *total) total = outcome.total;
      }
      return;
    }
    for (const checker::OrderWay& way : part.model.ways.at(items[i])) {
      orders.insert(orders.end(), way.begin(), way.end());
      choose(i + 1);
      orders.resize(orders.size() - way.size());
    }
  };
  choose(0);
  return best;
}

TEST_F(Impact, BestTotalsAreThoseOfTryingEveryChoice) {
  // Rules of every kind that tie the items together, a second question
  // whose answers no rule looks at, an order a rule only moves, and two
  // rules that test each other's orders ([Flag, B] comes from the ferritin
  // through both, though the first also tests it, too early ever to see it).
  replace("CASE01.DBA", "available([\"Missed\"],[])\n",
          "available([\"Missed\"],[])\n"
          "available([\"Rx\",\"Iron\",\"Dose\"],[\"Daily\",\"Alternate\",\"Twice\"])\n"
          "score([\"Rx\",\"Iron\",\"Dose\",\"Alternate\"],4,0)\n"
          "score([\"Rx\",\"Iron\",\"Dose\",\"Twice\"],-3,-1)\n"
          "rule(\"how_many\",[[\"Labs\",\"CBC\"],[\"Labs\",\"Ferritin\"],[\"Rx\",\"Iron\"]],[\"Labs\",\"Bundle\"])\n"
          "score([\"Labs\",\"Bundle\",\"qty\",\"3\"],6,0)\n"
          "score([\"Labs\",\"Bundle\",\"qty\",\"1\"],-4,0)\n"
          "rule(\"then_if\",[[\"Rx\",\"Iron\",\"Route\",\"IV\"]],[\"Harm\",\"Drip\"])\n"
          "rule(\"if_any\",[[\"Harm\",\"Drip\"],[\"Plan\",\"Transfuse\"]],[\"Flag\",\"Invasive\"])\n"
          "rule(\"if_all\",[[\"Flag\",\"Invasive\"],[\"Labs\",\"Ferritin\"]],[\"Harm\",\"Despite_ferritin\"])\n"
          "score([\"Harm\",\"Despite_ferritin\"],-7,0)\n"
          "rule(\"if_then\",[[\"Labs\",\"Ferritin\"]],[\"Labs\",\"CBC\"])\n"
          "rule(\"if_any\",[[\"Labs\",\"Ferritin\"],[\"Flag\",\"B\"]],[\"Flag\",\"A\"])\n"
          "score([\"Flag\",\"A\"],1,0)\n"
          "rule(\"then_if\",[[\"Flag\",\"A\"]],[\"Flag\",\"B\"])\n"
          "score([\"Flag\",\"B\"],7,0)\n");
  const auto named = load();
  ASSERT_TRUE(named);
  const checker::PartFiles& part = *named->part;
  ASSERT_TRUE(part.range.exact);
  const auto expected = by_every_choice(part);
  ASSERT_FALSE(part.range.orders.empty());
  for (const auto& [key, best] : part.range.orders) {
    const auto& e = expected.at(key);
    EXPECT_EQ(best.with, e.with) << checker::order_text(key);
    EXPECT_EQ(best.without, e.without) << checker::order_text(key);
  }
}

TEST_F(Impact, ALargeGroupIsProvedToTheTotalsOfTryingEveryChoice) {
  // Fourteen items that four rules tie into one group of 16,384 choices:
  // too many to try one by one first, so they are searched and proved.
  std::string items, scores;
  for (int i = 0; i < 14; ++i) {
    const std::string x = "\"X" + std::to_string(i) + "\"";
    items += x + ",";
    scores += "score([\"More\"," + x + "]," + std::to_string((i * 7) % 11 - 4) + "," +
              std::to_string(i % 3 == 0 ? -2 : 0) + ")\n";
  }
  replace("CASE01.DBA", "available([\"Missed\"],[])\n",
          "available([\"Missed\"],[])\nframe([\"More\"])\navailable([\"More\"],[" + items + "\"Chart\",\"Leave\"])\n" +
              scores +
              "rule(\"how_many\",[[\"More\",\"X0\"],[\"More\",\"X9\"],[\"More\",\"X10\"]],[\"More\",\"Core\"])\n"
              "score([\"More\",\"Core\",\"qty\",\"3\"],9,0)\nscore([\"More\",\"Core\",\"qty\",\"1\"],-3,0)\n"
              "rule(\"if_all\",[[\"More\",\"X0\"],[\"More\",\"X1\"]],[\"More\",\"Pair\"])\n"
              "score([\"More\",\"Pair\"],9,0)\n"
              "rule(\"if_any\",[[\"More\",\"X1\"],[\"More\",\"X2\"],[\"More\",\"X3\"],[\"More\",\"X5\"],[\"More\","
              "\"X8\"],[\"More\",\"X13\"]],"
              "[\"Harm\",\"Any\"])\nscore([\"Harm\",\"Any\"],-6,0)\n"
              "rule(\"if_all\",[[\"More\",\"X4\"],[\"More\",\"X6\"],[\"More\",\"X7\"],[\"More\",\"X9\"],"
              "[\"More\",\"X10\"],[\"More\",\"X11\"],[\"More\",\"X12\"],[\"More\",\"X2\"]],[\"More\",\"All\"])\n"
              "score([\"More\",\"All\"],12,0)\n");
  const auto named = load();
  ASSERT_TRUE(named);
  const checker::PartFiles& part = *named->part;
  EXPECT_TRUE(part.range.exact);
  const auto expected = by_every_choice(part);
  for (const auto& [key, best] : part.range.orders) {
    const auto& e = expected.at(key);
    EXPECT_EQ(best.with, e.with) << checker::order_text(key);
    EXPECT_EQ(best.without, e.without) << checker::order_text(key);
    EXPECT_TRUE(best.exact) << checker::order_text(key);
  }
  // The way to the best total that --best prints replays to it.
  std::vector<std::string> orders;
  for (const kb::NameList& key : part.range.best_orders) orders.push_back(checker::order_text(key));
  std::ostringstream out, err;
  ASSERT_EQ(checker::replay_part(dir.string(), 0, 1, orders, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("\nTotal: " + std::to_string(part.range.best) + " out of 100"), std::string::npos)
      << out.str();
}

}  // namespace
