// The store's index of texts by key must follow every change of the `t`
// facts and keep store order, or a lookup would show stale or foreign lines.
#include <gtest/gtest.h>

#include <memory>

#include "kb/fact_store.h"

using namespace kb;

namespace {

std::vector<std::string> lines_under(const FactStore& store, const NameList& key) {
  std::vector<std::string> lines;
  for (const t* fact : store.texts_under(key)) lines.push_back(fact->line);
  return lines;
}

struct TextIndexTest : ::testing::Test {
  FactStore store;
  const NameList key{"result", "Lab", "CBC"};
  TextIndexTest() {
    store.assert_last(t{key, "one"});
    store.assert_last(t{{"result", "Lab"}, "shorter key"});
    store.assert_last(t{key, "two"});
  }
};

}  // namespace

TEST_F(TextIndexTest, FollowsEveryChangeInStoreOrder) {
  EXPECT_EQ(lines_under(store, key), (std::vector<std::string>{"one", "two"}));
  store.assert_last(t{key, "last"});
  store.assert_first(t{key, "first"});
  EXPECT_EQ(lines_under(store, key), (std::vector<std::string>{"first", "one", "two", "last"}));

  auto& texts = store.all<t>();
  store.retract_fact<t>(std::next(texts.begin()));  // "one"
  EXPECT_EQ(lines_under(store, key), (std::vector<std::string>{"first", "two", "last"}));
  EXPECT_TRUE(store.replace_first(t{{"other"}, "x"}));  // "first" goes
  EXPECT_EQ(lines_under(store, key), (std::vector<std::string>{"two", "last"}));
  EXPECT_EQ(lines_under(store, {"other"}), std::vector<std::string>{"x"});

  store.retract_all(Group::text_db);
  EXPECT_TRUE(store.texts_under(key).empty());
}

TEST_F(TextIndexTest, MatchesWholeKeysOnly) {
  EXPECT_EQ(lines_under(store, {"result", "Lab"}), std::vector<std::string>{"shorter key"});
  EXPECT_TRUE(store.texts_under({"result"}).empty());
  EXPECT_TRUE(store.texts_under({"result", "Lab", "CBC", "x"}).empty());
  EXPECT_TRUE(store.texts_under({"result", "lab", "CBC"}).empty());
  EXPECT_TRUE(store.texts_under({}).empty());
  store.assert_last(t{{}, "empty key"});
  EXPECT_EQ(lines_under(store, {}), std::vector<std::string>{"empty key"});
}

TEST_F(TextIndexTest, ACopyLooksUpItsOwnFacts) {
  EXPECT_EQ(store.texts_under(key).size(), 2u);  // the original's index is built
  auto original = std::make_unique<FactStore>(store);
  FactStore copy = *original;
  copy.assert_last(t{key, "copy only"});
  original.reset();
  EXPECT_EQ(lines_under(copy, key), (std::vector<std::string>{"one", "two", "copy only"}));
  FactStore assigned;
  assigned = copy;
  copy.retract_all<t>();
  EXPECT_EQ(lines_under(assigned, key), (std::vector<std::string>{"one", "two", "copy only"}));
}

// The display text of a name comes from its first `means` fact, looked up
// through an index that must follow the facts the same way.
TEST(MeansIndex, GivesTheFirstMeaningOfANameAfterEveryChange) {
  FactStore store;
  const auto text_of = [&](const Name& name) {
    const means* m = store.first_means(name);
    return m ? m->text.str() : std::string("(none)");
  };
  store.assert_last(means{"CBC", "Full blood count"});
  store.assert_last(means{"cbc", "other case"});
  store.assert_last(means{"CBC", "second meaning"});
  EXPECT_EQ(text_of("CBC"), "Full blood count");
  EXPECT_EQ(text_of("cbc"), "other case");
  EXPECT_EQ(text_of("CB"), "(none)");
  store.assert_first(means{"CBC", "now first"});
  EXPECT_EQ(text_of("CBC"), "now first");
  store.retract_first<means>([](const means& m) { return m.name == "CBC"; });
  store.retract_first<means>([](const means& m) { return m.name == "CBC"; });
  EXPECT_EQ(text_of("CBC"), "second meaning");
  FactStore copy = store;
  store.retract_all(Group::case_db);
  EXPECT_EQ(text_of("CBC"), "(none)");
  EXPECT_EQ(copy.first_means("CBC")->text, "second meaning");
}
