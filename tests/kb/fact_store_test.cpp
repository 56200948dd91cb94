#include "kb/fact_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace kb {
namespace {

std::vector<Name> states(const FactStore& store) {
  std::vector<Name> out;
  for (const sound_effects& fact : store.all<sound_effects>()) out.push_back(fact.state);
  return out;
}

class FactStoreTest : public testing::Test {
 protected:
  // A kind holding A, B in that order.
  void SetUp() override {
    store.assert_last(sound_effects{"A"});
    store.assert_last(sound_effects{"B"});
  }
  FactStore store;
};

TEST_F(FactStoreTest, AssertFirstAndLastKeepStoreOrder) {
  store.assert_first(sound_effects{"first"});
  store.assert_last(sound_effects{"last"});
  EXPECT_EQ(states(store), (std::vector<Name>{"first", "A", "B", "last"}));
}

TEST(FactStore, EmptyKind) {
  FactStore store;
  EXPECT_FALSE(store.first_fact<frame>().has_value());
  EXPECT_FALSE(store.first_fact<frame>([](const frame&) { return true; }).has_value());
  store.retract_all<frame>();
  EXPECT_FALSE(store.replace_first(frame{{"x"}}));
  EXPECT_TRUE(store.all<frame>().empty());
}

TEST_F(FactStoreTest, FirstFactMatchesInStoreOrder) {
  store.assert_last(sound_effects{"A"});
  EXPECT_EQ(store.first_fact<sound_effects>()->state, "A");
  EXPECT_EQ(store.first_fact<sound_effects>([](const sound_effects& f) { return f.state == "B"; })->state, "B");
  EXPECT_FALSE(store.any_fact<sound_effects>([](const sound_effects& f) { return f.state == "a"; }));
}

TEST_F(FactStoreTest, RetractingOneOfTwoEqualFactsRemovesOnlyThatOne) {
  store.assert_last(sound_effects{"A"});
  EXPECT_TRUE(store.retract_first<sound_effects>([](const sound_effects& f) { return f.state == "A"; }));
  EXPECT_EQ(states(store), (std::vector<Name>{"B", "A"}));

  auto& facts = store.all<sound_effects>();
  store.retract_fact<sound_effects>(std::next(facts.begin()));
  EXPECT_EQ(states(store), (std::vector<Name>{"B"}));
}

TEST_F(FactStoreTest, ReplaceFirstMovesTheNewFactToTheEnd) {
  store.assert_last(sound_effects{"C"});
  EXPECT_TRUE(store.replace_first(sound_effects{"new"}));
  EXPECT_EQ(states(store), (std::vector<Name>{"B", "C", "new"}));
}

TEST_F(FactStoreTest, SetSingleLeavesOneFact) {
  store.set_single(sound_effects{"only"});
  EXPECT_EQ(states(store), (std::vector<Name>{"only"}));
}

TEST(FactStore, RetractAllOfAGroupLeavesTheOtherGroups) {
  FactStore store;
  store.assert_last(frame{{"Lab"}});
  store.assert_last(rule{"k", {}, {}});
  store.assert_last(case_avail{0, "case", 1});
  store.assert_last(color{"menu", 7, 7, 7});
  store.assert_last(prog_status{0, 1, "newcase", 1});
  store.retract_all(Group::case_db);
  EXPECT_TRUE(store.all<frame>().empty());
  EXPECT_TRUE(store.all<rule>().empty());
  EXPECT_EQ(store.all<case_avail>().size(), 1u);
  EXPECT_EQ(store.all<color>().size(), 1u);
  EXPECT_EQ(store.all<prog_status>().size(), 1u);
  store.assert_last(frame{{"X"}});
  EXPECT_EQ(store.all<frame>().size(), 1u);
}

// Lists match only lists of the same length with equal names; names are
// case-sensitive.
TEST(FactStore, ListFieldsMatchByLengthAndNames) {
  FactStore store;
  store.assert_last(frame{{"a", "b"}});
  store.assert_last(frame{{}});
  auto find = [&](const NameList& entries) {
    return store.any_fact<frame>([&](const frame& f) { return f.entries == entries; });
  };
  EXPECT_TRUE(find({"a", "b"}));
  EXPECT_TRUE(find({}));
  EXPECT_FALSE(find({"a"}));
  EXPECT_FALSE(find({"a", "b", "c"}));
  EXPECT_FALSE(find({"a", "B"}));
}

}  // namespace
}  // namespace kb
