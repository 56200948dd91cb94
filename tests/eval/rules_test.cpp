#include "eval/rules.h"

#include <vector>

#include "support/session_fixture.h"

using namespace eval;

namespace {
const kb::NameList A{"lab", "cbc"};
const kb::NameList B{"drug", "abx"};
const kb::NameList C{"drug", "fluids"};
const kb::NameList X{"lab", "xray"};
}  // namespace

struct Rules : SessionFixture {
  void order(const kb::NameList& key) { facts.assert_last(kb::ordered{key}); }
  void orders(const kb::NameLists& keys) {
    for (const auto& key : keys) order(key);
  }
  void rule(const kb::Name& kind, const kb::NameLists& conditions, const kb::NameList& implied) {
    facts.assert_last(kb::rule{kind, conditions, implied});
  }
  kb::NameLists ordered_keys() const {
    kb::NameLists keys;
    for (const auto& o : facts.all<kb::ordered>()) keys.push_back(o.key);
    return keys;
  }
};

TEST_F(Rules, ReviewNoticeOpensTheProfAndReviewWindowsAndHidesTheCursorCell) {
  facts.assert_last(kb::window_text{"prof", 2, 1, "(o o)"});
  show_review_notice(s);
  EXPECT_EQ(con.current_window(), 23);
  const auto review = con.window_info();
  EXPECT_EQ((std::vector{review.row, review.col, review.height, review.width, review.text_attr, review.frame_attr}),
            (std::vector{0, 16, 19, 46, 7, 0}));
  EXPECT_EQ(row(8, 19, 20), "One moment...I'm now");
  EXPECT_EQ(row(9, 19, 25), "reviewing your decisions.");
  EXPECT_EQ(attr(0, 16), 0);
  EXPECT_EQ(attr(0, 17), 7);
  // The prof window shows beside the review window, in its own colour.
  EXPECT_EQ(row(6, 66, 5), "(o o)");
  EXPECT_EQ(attr(4, 65), 0x05);
  EXPECT_EQ(attr(19, 74), 0x05);
  EXPECT_EQ(attr(20, 65), 7);
}

TEST_F(Rules, EachKindAddsItsImpliedOrderWhenItsTestHolds) {
  const kb::NameList shorter{"lab"};
  const kb::NameList longer{"lab", "cbc", "diff"};
  struct Case {
    const char* what;
    kb::Name kind;
    kb::NameLists conditions, orders, expected;
    kb::NameList implied = B;
  };
  const Case cases[] = {
      {"then_if puts B first", "then_if", {A}, {A, B}, {B, A}},
      {"if_then puts B last", "if_then", {A}, {B, A}, {A, B}},
      {"then_if without A", "then_if", {A}, {B, X}, {B, X}},
      {"if_then without A", "if_then", {A}, {X}, {X}},
      {"not_if without A adds B first", "not_if", {A}, {X}, {B, X}},
      {"if_not without A adds B last", "if_not", {A}, {X}, {X, B}},
      {"not_if with A keeps B where it was", "not_if", {A}, {X, B, A}, {X, B, A}},
      {"if_not with A keeps B where it was", "if_not", {A}, {B, A, X}, {B, A, X}},
      {"a single kind with two conditions is inert", "then_if", {A, A}, {A}, {A}},
      {"a single kind with two conditions is inert", "not_if", {X, C}, {A}, {A}},
      {"a single kind without conditions is inert", "if_then", {}, {A}, {A}},
      {"a single kind without conditions is inert", "if_not", {}, {A}, {A}},
      {"an unknown kind is inert", "when", {A}, {A}, {A}},
      {"kind names are case-sensitive", "Then_If", {A}, {A}, {A}},
      {"if_any with one of them", "if_any", {X, A}, {C, A}, {B, C, A}},
      {"if_any with none of them", "if_any", {X, C}, {A}, {A}},
      {"if_any without conditions", "if_any", {}, {A}, {A}},
      {"if_all with all of them", "if_all", {A, X}, {X, C, A}, {B, X, C, A}},
      {"if_all with one missing", "if_all", {A, X}, {A}, {A}},
      {"if_all without conditions", "if_all", {}, {A}, {A}},
      {"implied equal to the condition leaves one at the end", "if_then", {A}, {A, X, A}, {X, A}, A},
      {"a longer key is not the condition", "then_if", {A}, {longer}, {longer}},
      {"a shorter key is not the condition", "then_if", {A}, {shorter}, {shorter}},
  };
  for (const auto& c : cases) {
    facts.retract_all<kb::ordered>();
    orders(c.orders);
    apply_rule(s, c.kind, c.conditions, c.implied);
    EXPECT_EQ(ordered_keys(), c.expected) << c.what << " (" << c.kind << ")";
  }
}

TEST_F(Rules, HowManyExtendsTheImpliedKeyByTheCount) {
  const kb::NameLists five{{"exam", "1"}, {"exam", "2"}, {"exam", "3"}, {"exam", "4"}, {"exam", "5"}};
  const kb::NameList implied{"exam", "thorough"};
  struct Case {
    kb::NameLists conditions, orders;
    const char* count;
  };
  const Case cases[] = {
      {five, {A}, "0"},
      {five, five, "5"},
      {five, {five[3], A, five[0]}, "2"},
      {{}, {A}, "0"},
  };
  for (const auto& c : cases) {
    facts.retract_all<kb::ordered>();
    orders(c.orders);
    apply_rule(s, "how_many", c.conditions, implied);
    const auto keys = ordered_keys();
    ASSERT_EQ(keys.size(), c.orders.size() + 1) << c.count;
    EXPECT_EQ(keys.front(), (kb::NameList{"exam", "thorough", "qty", c.count}));
  }
}

TEST_F(Rules, CountingTakesEachEntryOnceAndDoubledEntriesTwice) {
  orders({A, A, X});
  EXPECT_EQ(count_ordered(facts, {A, C}, 0), 1);  // two equal ordered facts count once
  EXPECT_EQ(count_ordered(facts, {A, A, X}, 0), 3);
  EXPECT_EQ(count_ordered(facts, {C}, 4), 4);
  EXPECT_TRUE(any_ordered(facts, {C, X}));
  EXPECT_FALSE(any_ordered(facts, {}));
  EXPECT_TRUE(all_ordered(facts, {X, A}));
  EXPECT_FALSE(all_ordered(facts, {X, C}));
  EXPECT_FALSE(all_ordered(facts, {}));
}

TEST_F(Rules, ApplyingMovesALearnersOrderAndLeavesExactlyOne) {
  orders({A, B, X});
  rule("then_if", {A}, X);
  rule("if_then", {X}, A);
  apply_rules(s);
  EXPECT_EQ(ordered_keys(), (kb::NameLists{X, B, A}));
}

TEST_F(Rules, EachRuleSeesOnlyTheImpliedOrdersOfTheRulesBeforeIt) {
  // if_then [A] gives B, then_if [B] gives C: C exists only when the rule
  // that implies B comes first in the case file.
  order(A);
  rule("if_then", {A}, B);
  rule("then_if", {B}, C);
  apply_rules(s);
  EXPECT_EQ(ordered_keys(), (kb::NameLists{C, A, B}));

  facts.retract_all<kb::ordered>();
  facts.retract_all<kb::rule>();
  order(A);
  rule("then_if", {B}, C);
  rule("if_then", {A}, B);
  apply_rules(s);
  EXPECT_EQ(ordered_keys(), (kb::NameLists{A, B}));
}

TEST_F(Rules, NoRulesLeaveTheOrdersAndTheScreenAlone) {
  orders({B, A});
  const auto before = con.cells();
  apply_rules(s);
  EXPECT_EQ(ordered_keys(), (kb::NameLists{B, A}));
  EXPECT_EQ(con.cells(), before);
}
