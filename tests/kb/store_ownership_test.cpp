// Who owns a fact's memory, and what an index may trust: only values that
// own nothing go into an arena, a kind's facts replaced by another's never
// keep an index's old revision, and the store's own check finds a fact
// that borrows memory it should not.
#include <gtest/gtest.h>

#include "kb/fact_file.h"
#include "kb/fact_store.h"

using namespace kb;

namespace {

static_assert(arena_storable<Name> && arena_storable<NameList> && arena_storable<NameLists>);
static_assert(!arena_storable<Text> && !arena_storable<List<Text>> && !arena_storable<List<List<Text>>>);

std::vector<std::string> lines_of(const std::vector<const t*>& found) {
  std::vector<std::string> lines;
  for (const t* fact : found) lines.push_back(fact->line);
  return lines;
}

// Two sequences at the same revision count: taking the other's facts must
// still make an index built before look again.
TEST(StoreOwnership, AnIndexNeverTrustsTheRevisionOfFactsThatWereReplaced) {
  const NameList key{"result", "Lab"};
  Facts<t> mine, theirs;
  for (const char* line : {"mine 1", "mine 2", "mine 3"}) mine.push_back(t{key, line});
  theirs.push_back(t{key, "gone"});
  theirs.push_back(t{key, "theirs"});
  theirs.pop_front();
  ASSERT_EQ(mine.revision(), theirs.revision());
  KeyIndex<t, &t::key> index;
  EXPECT_EQ(lines_of(index.under(mine, key)), (std::vector<std::string>{"mine 1", "mine 2", "mine 3"}));

  const auto before = mine.revision();
  mine = theirs;
  EXPECT_NE(mine.revision(), before);
  EXPECT_EQ(lines_of(index.under(mine, key)), std::vector<std::string>{"theirs"});

  Facts<t> moved_from;
  moved_from.push_back(t{key, "moved"});
  const auto at = mine.revision();
  mine = std::move(moved_from);
  EXPECT_GT(mine.revision(), at);
  EXPECT_EQ(lines_of(index.under(mine, key)), std::vector<std::string>{"moved"});
}

TEST(StoreOwnership, AStoreCopiedOrAssignedShowsItsOwnFacts) {
  const NameList key{"x"};
  FactStore a, b;
  a.assert_last(t{key, "a"});
  b.assert_last(t{key, "b"});
  EXPECT_EQ(lines_of(a.texts_under(key)), std::vector<std::string>{"a"});
  a = b;
  EXPECT_EQ(lines_of(a.texts_under(key)), std::vector<std::string>{"b"});
  EXPECT_EQ(a.broken_invariant(), "");
  FactStore c(a);
  EXPECT_EQ(lines_of(c.texts_under(key)), std::vector<std::string>{"b"});
}

TEST(StoreOwnership, TheStoresCheckFindsMemoryBorrowedFromElsewhere) {
  FactStore store;
  parse_facts("means(\"ecg\",\"ECG\")\nrule(\"all\",[[\"a\",\"b\"],[\"c\"]],[\"d\"])\n", Group::case_db, store,
              "CASE01.DBA");
  parse_facts("t([\"result\",\"ecg\"],\"A line\")\n", Group::text_db, store, "TEXT01.TXT");
  EXPECT_EQ(store.broken_invariant(), "");
  ASSERT_FALSE(store.all<means>().front().text.owns()) << "read into the arena";
  EXPECT_EQ(store.texts_under(NameList{"result", "ecg"}).size(), 1u);
  EXPECT_EQ(store.broken_invariant(), "");

  // A text kept in some other arena is a fault the check names.
  Arena elsewhere;
  store.assert_last(means{"hr", Text::stored_in(elsewhere, "Heart rate")});
  EXPECT_NE(store.broken_invariant().find("means fact borrows memory"), std::string::npos) << store.broken_invariant();
  store.retract_first<means>([](const means& m) { return m.name == Name("hr"); });
  EXPECT_EQ(store.broken_invariant(), "");

  // So is a list of another group's arena.
  store.assert_last(ordered{NameList::stored_in(store.arena(Group::case_db), std::span<Name>())});
  EXPECT_EQ(store.broken_invariant(), "") << "an empty list borrows nothing";
  std::vector<Name> names{"a", "b"};
  store.assert_last(ordered{NameList::stored_in(store.arena(Group::case_db), std::span(names))});
  EXPECT_NE(store.broken_invariant().find("ordered fact borrows memory"), std::string::npos);
  store.retract_all<ordered>();

  store.retract_all(Group::case_db);
  store.retract_all(Group::text_db);
  EXPECT_EQ(store.broken_invariant(), "");
}

}  // namespace
