// The values facts are made of: names, texts and lists, owned or kept in a
// group's arena.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kb/arena.h"
#include "kb/facts.h"

namespace kb {
namespace {

TEST(Name, TheSameTextIsTheSameNameAndOrdersByText) {
  const Name later("zz-name-made-first");
  const Name earlier("aa-name-made-second");
  EXPECT_EQ(Name(std::string("zz-name-made-first")), later);
  EXPECT_EQ(later.id(), Name("zz-name-made-first").id());
  // Ordered by text, not by the order the names were first seen.
  EXPECT_LT(earlier, later);
  EXPECT_LT(Name("Item"), Name("item"));  // byte order: upper case first
  EXPECT_EQ(later, "zz-name-made-first");
  EXPECT_NE(later, std::string("zz-name-made"));
  EXPECT_TRUE(Name().empty());
  EXPECT_EQ(Name(""), Name());
  EXPECT_EQ(Name(std::string("a\0b", 3)).size(), 3u);
  EXPECT_NE(Name(std::string("a\0b", 3)), Name("a"));
}

TEST(Name, ManyNamesKeepTheirTexts) {
  // Enough names to make the table grow several times, of every length
  // around the word sizes the table compares by.
  std::vector<Name> names;
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) {
    texts.push_back(std::string(static_cast<std::size_t>(i % 23), 'x') + std::to_string(i));
    names.emplace_back(texts.back());
  }
  // Long names alike in their first bytes and told apart only by their
  // ends or their lengths, beyond the longest length a slot notes exactly.
  for (std::size_t size = 240; size <= 300; ++size) {
    for (char last : {'a', 'b'}) {
      texts.push_back(std::string(size - 1, 'y') + last);
      names.emplace_back(texts.back());
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(names[i].str(), texts[i]);
    ASSERT_EQ(Name(texts[i]), names[i]);
  }
}

TEST(Text, ComparesAndConvertsLikeAString) {
  const Text text("Blood cultures before antibiotics");
  EXPECT_EQ(text, "Blood cultures before antibiotics");
  EXPECT_EQ(text, std::string("Blood cultures before antibiotics"));
  EXPECT_LT(text, Text("C"));
  const std::string copied = text;
  EXPECT_EQ(copied, text.view());
  EXPECT_STREQ(Text("abc").c_str(), "abc");
  EXPECT_EQ(Text(std::string("a\0b", 3)).size(), 3u);
  EXPECT_TRUE(Text().empty());
}

TEST(Arena, CopiesOfStoredValuesOutliveTheArena) {
  Text text_copy;
  NameList list_copy;
  NameLists lists_copy;
  {
    Arena arena;
    const Text text = Text::stored_in(arena, "kept in the arena");
    std::vector<Name> names{"Labs", "FBC"};
    const NameList list = NameList::stored_in(arena, names);
    std::vector<NameList> inner{NameList::stored_in(arena, names)};
    const NameLists lists = NameLists::stored_in(arena, inner);
    text_copy = text;
    list_copy = list;
    lists_copy = lists;
    arena.release();
  }
  // Run under the address sanitizer, any byte still read from the arena
  // would be a use after free.
  EXPECT_EQ(text_copy, "kept in the arena");
  EXPECT_EQ(list_copy, (NameList{"Labs", "FBC"}));
  EXPECT_EQ(lists_copy, (NameLists{{"Labs", "FBC"}}));
}

TEST(Arena, LargeValuesGetBlocksOfTheirOwn) {
  Arena arena;
  const std::string large(1 << 20, 'a');
  const Text first = Text::stored_in(arena, "small");
  const Text big = Text::stored_in(arena, large);
  const Text after = Text::stored_in(arena, "still in the first block");
  EXPECT_EQ(arena.blocks(), 2u);
  EXPECT_EQ(first, "small");
  EXPECT_EQ(big.view(), large);
  EXPECT_EQ(after, "still in the first block");
}

// Every change of a list, made to one that owns its elements and to one
// kept in an arena, against the same change of a vector.
TEST(List, ChangesActAsOnAVectorAndLeaveStoredElementsAlone) {
  using Names = std::vector<Name>;
  struct Change {
    const char* what;
    void (*on_list)(NameList&);
    void (*on_vector)(Names&);
  };
  const Change changes[] = {
      {"push_back", [](NameList& l) { l.push_back("d"); }, [](Names& v) { v.push_back("d"); }},
      {"push_back of its own element", [](NameList& l) { l.push_back(l[0]); }, [](Names& v) { v.push_back(v[0]); }},
      {"pop_back", [](NameList& l) { l.pop_back(); }, [](Names& v) { v.pop_back(); }},
      {"insert at the front", [](NameList& l) { l.insert(l.begin(), "z"); },
       [](Names& v) { v.insert(v.begin(), "z"); }},
      {"insert a range in the middle",
       [](NameList& l) {
         const Names more{"x", "y"};
         l.insert(l.begin() + 1, more.begin(), more.end());
       },
       [](Names& v) {
         const Names more{"x", "y"};
         v.insert(v.begin() + 1, more.begin(), more.end());
       }},
      {"erase the middle", [](NameList& l) { l.erase(l.begin() + 1); }, [](Names& v) { v.erase(v.begin() + 1); }},
      {"erase a range", [](NameList& l) { l.erase(l.begin(), l.begin() + 2); },
       [](Names& v) { v.erase(v.begin(), v.begin() + 2); }},
      {"resize longer", [](NameList& l) { l.resize(5); }, [](Names& v) { v.resize(5); }},
      {"resize shorter", [](NameList& l) { l.resize(1); }, [](Names& v) { v.resize(1); }},
      {"assign an element", [](NameList& l) { l[2] = "q"; }, [](Names& v) { v[2] = "q"; }},
      {"clear", [](NameList& l) { l.clear(); }, [](Names& v) { v.clear(); }},
  };
  for (const Change& change : changes) {
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(std::string(change.what) + (stored ? ", stored" : ", owned"));
      Arena arena;
      Names start{"a", "b", "c"};
      Names expected = start;
      NameList list = stored ? NameList::stored_in(arena, start) : NameList(start);
      const Name* const arena_elements = stored ? std::as_const(list).data() : nullptr;
      change.on_list(list);
      change.on_vector(expected);
      EXPECT_EQ(std::vector<Name>(list.begin(), list.end()), expected);
      if (stored) {
        // The elements in the arena are untouched: the list copied them first.
        EXPECT_EQ(arena_elements[0], "a");
        EXPECT_EQ(arena_elements[1], "b");
        EXPECT_EQ(arena_elements[2], "c");
      }
    }
  }
}

TEST(List, OrdersLikeAVectorOfItsElements) {
  EXPECT_LT((NameList{"a"}), (NameList{"a", "b"}));
  EXPECT_LT((NameList{"a", "b"}), (NameList{"b"}));
  EXPECT_EQ((NameLists{{"a"}, {}}), (NameLists{{"a"}, {}}));
  EXPECT_NE((NameLists{{"a"}, {}}), (NameLists{{"a"}}));
}

}  // namespace
}  // namespace kb
