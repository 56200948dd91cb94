#include "caserun/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caserun/text_store.h"
#include "support/param_names.h"

namespace caserun {
namespace {

using Lines = std::vector<std::string>;

struct KeyLineCase {
  const char* name;
  std::string line;
  kb::NameList key;
};

// Tests are listed by their case names, not as byte dumps.
void PrintTo(const KeyLineCase& c, std::ostream* out) { *out << c.name; }

class KeyLines : public testing::TestWithParam<KeyLineCase> {};

TEST_P(KeyLines, GiveTheKeyOfTheirTokens) {
  kb::FactStore store;
  parse_text_file(GetParam().line + "\ntext\n", store);
  ASSERT_EQ(store.all<kb::condition>().size(), 1u);
  EXPECT_EQ(store.all<kb::condition>().front().key, GetParam().key);
  EXPECT_EQ(text_lines(store, GetParam().key), Lines{"text"});
}

const kb::NameList result_a = {"result", "A"};

INSTANTIATE_TEST_SUITE_P(
    All, KeyLines,
    testing::Values(
        KeyLineCase{"Commas", "[result, A]", result_a}, KeyLineCase{"NoComma", "[result A]", result_a},
        KeyLineCase{"Tight", "[result,A]", result_a}, KeyLineCase{"NoClosingBracket", "[ result , A ", result_a},
        KeyLineCase{"BlanksAround", " \t[result, A]  \t", result_a},
        KeyLineCase{"CrLfEnded", "[result, A]\r", result_a}, KeyLineCase{"CaseKept", "[Result, A]", {"Result", "A"}},
        KeyLineCase{"NumberIsAName", "[score, good, 2]", {"score", "good", "2"}}, KeyLineCase{"Empty", "[]", {}},
        KeyLineCase{"HyphenSplitsNames", "[result, B C-D]", {"result", "B", "C", "-", "D"}}),
    CaseName{});

TEST(TextFile, SectionsBlankLinesAndLeadingBlanks) {
  kb::FactStore store;
  parse_text_file("[presentation]\nA man of 60.\n\n \t \n[result, A, B]\n  two blanks\n[x]\n[ not text", store);
  EXPECT_EQ(text_lines(store, {"presentation"}), (Lines{"A man of 60.", "", ""}));
  EXPECT_EQ(text_lines(store, {"result", "A", "B"}), Lines{"  two blanks"});
  EXPECT_EQ(store.all<kb::t>().size(), 4u);
  EXPECT_EQ(store.all<kb::condition>().front().key, (kb::NameList{"not", "text"}));
}

TEST(TextFile, ANulByteIsAnOrdinaryCharacterOfATextLine) {
  kb::FactStore store;
  using namespace std::string_literals;
  parse_text_file("[k]\nab\0cd\n\0 first\n \0\n"s, store);
  EXPECT_EQ(text_lines(store, {"k"}), (Lines{"ab\0cd"s, "\0 first"s, " \0"s}));
}

TEST(TextFile, CarriageReturns) {
  kb::FactStore store;
  parse_text_file("[k]\r\nend\r\nin\rside\r\r\nlast\r", store);
  EXPECT_EQ(text_lines(store, {"k"}), (Lines{"end", "in side ", "last "}));
}

TEST(TextFile, TextBeforeTheFirstKeyOfTheRunIsDropped) {
  kb::FactStore store;
  parse_text_file("lost\n\n[k]\nkept", store);
  EXPECT_EQ(store.all<kb::t>().size(), 1u);
  EXPECT_EQ(text_lines(store, {"k"}), Lines{"kept"});
}

// The part's file is read first, then the shared one; the shared file's
// first lines continue the part's last key, and both sections of a key
// come back in reading order after the lines already in the store.
TEST(TextFile, CurrentKeyRunsOnIntoTheNextFile) {
  kb::FactStore store;
  store.assert_last(kb::t{{"advice", "case"}, "Move highlighting bar to case,"});
  parse_text_file("[advice, case]\npart\n[result]\nr1", store);
  parse_text_file("r2\n[advice, case]\nshared\n", store);
  EXPECT_EQ(text_lines(store, {"advice", "case"}), (Lines{"Move highlighting bar to case,", "part", "shared"}));
  EXPECT_EQ(text_lines(store, {"result"}), (Lines{"r1", "r2"}));
}

TEST(TextFile, EmptyFileKeepsTheCurrentKey) {
  kb::FactStore store;
  parse_text_file("[k]", store);
  parse_text_file("", store);
  parse_text_file("more", store);
  EXPECT_EQ(text_lines(store, {"k"}), Lines{"more"});
}

TEST(TextStore, KeysMatchByLengthAndNames) {
  kb::FactStore store;
  parse_text_file("[result, A]\nline", store);
  EXPECT_TRUE(has_text(store, {"result", "A"}));
  EXPECT_FALSE(has_text(store, {"result"}));
  EXPECT_FALSE(has_text(store, {"result", "A", "B"}));
  EXPECT_FALSE(has_text(store, {"result", "a"}));
  EXPECT_TRUE(text_lines(store, {"result", "B C-D"}).empty());
}

// A copy stays whole when the store lets its texts go, and one buffer takes
// text after text: longer, shorter, none.
TEST(TextStore, CopiedLinesOutliveTheStoreAndTakeTextAfterText) {
  using namespace std::string_literals;
  kb::FactStore store;
  parse_text_file("[long]\nfirst line of three\n\nthird \0 line\n[short]\nx\n"s, store);
  CopiedLines lines;
  copy_text_lines(store, {"long"}, lines);
  const Lines three{"first line of three", "", "third \0 line"s};
  store.retract_all(kb::Group::text_db);  // the store's copies of the texts are gone
  EXPECT_EQ(lines, three);
  EXPECT_EQ(Lines(lines.begin(), lines.end()), three);

  parse_text_file("[short]\nx\n", store);
  copy_text_lines(store, {"short"}, lines);
  EXPECT_EQ(lines, Lines{"x"});
  EXPECT_EQ(lines.front(), "x");
  copy_text_lines(store, {"none"}, lines);
  EXPECT_TRUE(lines.empty());
}

TEST(TextStore, NearestTextKey) {
  const kb::NameList key = {"advice", "A", "B"};
  kb::FactStore store;
  EXPECT_EQ(nearest_text_key(store, key), std::nullopt);

  store.assert_last(kb::t{{}, "anything"});
  EXPECT_EQ(nearest_text_key(store, key), kb::NameList{});

  store.assert_last(kb::t{{"advice"}, "general advice"});
  EXPECT_EQ(nearest_text_key(store, key), kb::NameList{"advice"});

  store.assert_last(kb::t{key, "exact"});
  EXPECT_EQ(nearest_text_key(store, key), key);
}

}  // namespace
}  // namespace caserun
