#include "kb/fact_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>

#include "base/fatal_error.h"
#include "support/param_names.h"

namespace kb {
namespace {

FactStore parsed(std::string_view data, Group group) {
  FactStore store;
  parse_facts(data, group, store, "TEST.DBA");
  return store;
}

// ---- accepted input ----

TEST(ParseFacts, EmptyFileLoadsNothing) {
  FactStore store = parsed("", Group::install_db);
  EXPECT_TRUE(store.all<video>().empty());
  EXPECT_TRUE(store.all<sound_effects>().empty());
}

struct LineEndCase {
  const char* name;
  std::string data;
};

// Tests are listed by their case names, not as byte dumps.
void PrintTo(const LineEndCase& c, std::ostream* out) { *out << c.name; }

class ParseFactsLineEnds : public testing::TestWithParam<LineEndCase> {};

// Two sound_effects facts, "on" then "off", whatever the line ends.
TEST_P(ParseFactsLineEnds, ReadsBothFactsInFileOrder) {
  FactStore store = parsed(GetParam().data, Group::install_db);
  ASSERT_EQ(store.all<sound_effects>().size(), 2u);
  EXPECT_EQ(store.all<sound_effects>().front().state, "on");
  EXPECT_EQ(store.all<sound_effects>().back().state, "off");
}

INSTANTIATE_TEST_SUITE_P(All, ParseFactsLineEnds,
                         testing::Values(LineEndCase{"Lf", "sound_effects(\"on\")\nsound_effects(\"off\")\n"},
                                         LineEndCase{"CrLf", "sound_effects(\"on\")\r\nsound_effects(\"off\")\r\n"},
                                         LineEndCase{"LastLineWithoutLf",
                                                     "sound_effects(\"on\")\r\nsound_effects(\"off\")"},
                                         LineEndCase{"LoneCrIsBlankAfterFact",
                                                     "sound_effects(\"on\")\r\rsound_effects(\"x\")\n"
                                                     "sound_effects(\"off\")\r"},
                                         LineEndCase{"TrailingTextIgnored",
                                                     "sound_effects(\"on\") and more\n"
                                                     "sound_effects(\"off\"))(,\"\n"}),
                         CaseName{});

TEST(ParseFacts, CarriageReturnInsideStringReadsAsBlank) {
  FactStore store = parsed("means(\"a\",\"x\ry\")\r\n", Group::case_db);
  EXPECT_EQ(store.all<means>().front().text, "x y");
}

// Strings are searched for their quotes, escapes and carriage returns many
// bytes at a time: each is found at every place in a string, at every
// length, and the closing quote at the end of the line too.
TEST(ParseFacts, QuotesEscapesAndCarriageReturnsAnywhereInAString) {
  struct Special {
    std::string written, read;
  };
  for (const Special& special : {Special{"\\\"", "\""}, Special{"\\\\", "\\"}, Special{"\r", " "}, Special{"", ""}}) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        const std::string before(at, 'a'), after(size - at, 'b');
        const std::string text = before + special.written + after;
        for (const std::string& end : {std::string(")\n"), std::string(")")}) {
          FactStore store = parsed("means(\"" + text + "\",\"" + text + "\"" + end, Group::case_db);
          ASSERT_EQ(store.all<means>().size(), 1u) << text;
          EXPECT_EQ(store.all<means>().front().name, before + special.read + after) << text;
          EXPECT_EQ(store.all<means>().front().text, before + special.read + after) << text;
        }
      }
    }
  }
}

TEST(ParseFacts, ByteTwentySixDoesNotEndTheFile) {
  FactStore store = parsed("means(\"a\",\"x\x1Ay\")\x1A\nmeans(\"b\",\"z\")", Group::case_db);
  ASSERT_EQ(store.all<means>().size(), 2u);
  EXPECT_EQ(store.all<means>().front().text, "x\x1Ay");
}

TEST(ParseFacts, BlanksBeforeIntegersAreSkipped) {
  // A carriage return inside a line is a blank too.
  FactStore store = parsed("case_avail( 3,\"case\", \r-1)\n", Group::catalog_db);
  const case_avail& entry = store.all<case_avail>().front();
  EXPECT_EQ(entry.number, 3);
  EXPECT_EQ(entry.title, "case");
  EXPECT_EQ(entry.parts, -1);
}

TEST(ParseFacts, IntegerLimits) {
  FactStore store = parsed("color(\"a\",-32768,32767,0)\n", Group::windows_db);
  const color& c = store.all<color>().front();
  EXPECT_EQ(c.first, -32768);
  EXPECT_EQ(c.second, 32767);
}

TEST(ParseFacts, NamesKeepBlanksAndPunctuation) {
  FactStore store = parsed("frame([\"Exit, Return to Case Selection Menu\",\" (x) \"])\n", Group::case_db);
  EXPECT_EQ(store.all<frame>().front().entries, (NameList{"Exit, Return to Case Selection Menu", " (x) "}));
}

TEST(ParseFacts, EscapesAndOtherBackslashes) {
  FactStore store = parsed(R"(means("a","q\"b\\n\nt\tz"))"
                           "\n",
                           Group::case_db);
  EXPECT_EQ(store.all<means>().front().text, "q\"b\\n\nt\\tz");
}

TEST(ParseFacts, NestedAndEmptyLists) {
  FactStore store = parsed(R"(rule("if_then",[["Lab","CBC"],[],["Rx"]],[]))"
                           "\n"
                           R"(rule("x",[],["a","b"]))",
                           Group::case_db);
  ASSERT_EQ(store.all<rule>().size(), 2u);
  const rule& first = store.all<rule>().front();
  EXPECT_EQ(first.conditions, (NameLists{{"Lab", "CBC"}, {}, {"Rx"}}));
  EXPECT_TRUE(first.implied.empty());
  EXPECT_TRUE(store.all<rule>().back().conditions.empty());
  EXPECT_EQ(store.all<rule>().back().implied, (NameList{"a", "b"}));
}

TEST(ParseFacts, AppendsAfterFactsAlreadyInTheGroup) {
  FactStore store;
  store.assert_last(frame{{"old"}});
  parse_facts("frame([\"new\"])\n", Group::case_db, store, "CASE11.DBA");
  ASSERT_EQ(store.all<frame>().size(), 2u);
  EXPECT_EQ(store.all<frame>().back().entries, NameList{"new"});
}

TEST(ParseFacts, LineOfExactlyTheLimitIsRead) {
  std::string line = "means(\"a\",\"" + std::string(max_fact_line - 13, 'x') + "\")";
  ASSERT_EQ(line.size(), max_fact_line);
  FactStore store = parsed(line, Group::case_db);
  EXPECT_EQ(store.all<means>().size(), 1u);
}

// ---- errors ----

struct ErrorCase {
  const char* name;
  Group group;
  std::string data;
  int code;
  int line;
  int column;
};

// Tests are listed by their case names, not as byte dumps.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ParseFactsError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseFactsError, ReportsCodeLineAndColumn) {
  const ErrorCase& c = GetParam();
  FactStore store;
  try {
    parse_facts(c.data, c.group, store, "CASE11.DBA");
    FAIL() << "no error";
  } catch (const base::FatalError& error) {
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.file, "CASE11.DBA");
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
  }
}

const std::string good = "video(\"cga\",\"mono\",\"on\")\n";

INSTANTIATE_TEST_SUITE_P(
    All, ParseFactsError,
    testing::Values(
        ErrorCase{"EmptyLineBetween", Group::install_db, good + "\n" + good, 1107, 2, 1},
        ErrorCase{"OnlyLineFeed", Group::install_db, "\n", 1107, 1, 1},
        ErrorCase{"CrLfAlone", Group::install_db, good + "\r\n", 1107, 2, 1},
        ErrorCase{"UnknownKind", Group::install_db, "videos(\"cga\",\"mono\",\"on\")", 1107, 1, 1},
        ErrorCase{"KindOfAnotherGroup", Group::install_db, "case_avail(0,\"x\",1)", 1107, 1, 1},
        ErrorCase{"NameWithBlanks", Group::install_db, "video (\"cga\",\"mono\",\"on\")", 1107, 1, 1},
        ErrorCase{"BlankBeforeName", Group::install_db, " video(\"cga\",\"mono\",\"on\")", 1107, 1, 1},
        ErrorCase{"WrongCase", Group::install_db, "Video(\"cga\",\"mono\",\"on\")", 1107, 1, 1},
        ErrorCase{"NoParenAtEnd", Group::install_db, "video", 1108, 1, 6},
        ErrorCase{"CloseInsteadOfOpen", Group::install_db, "video)", 1108, 1, 6},
        ErrorCase{"BlankBeforeQuote", Group::install_db, "video( \"cga\",\"mono\",\"on\")", 1103, 1, 7},
        ErrorCase{"BareWord", Group::install_db, "video(cga,\"mono\",\"on\")", 1103, 1, 7},
        ErrorCase{"BlankAfterString", Group::install_db, "video(\"cga\" ,\"mono\",\"on\")", 1109, 1, 12},
        ErrorCase{"MissingField", Group::install_db, "video(\"cga\",\"mono\")", 1109, 1, 19},
        ErrorCase{"MissingCloseParen", Group::install_db, "sound_effects(\"on\"", 1109, 1, 19},
        ErrorCase{"BlankAfterInteger", Group::catalog_db, "case_avail(3 ,\"x\",1)", 1109, 1, 13},
        ErrorCase{"UnclosedString", Group::install_db, good + "video(\"cga\",\"mono", 1104, 2, 13},
        ErrorCase{"EscapedQuoteDoesNotClose", Group::install_db, "sound_effects(\"on\\\")", 1104, 1, 15},
        ErrorCase{"UnclosedWhenLineFeedFollows", Group::install_db, "sound_effects(\"on)\n\")\n", 1104, 1, 15},
        ErrorCase{"IntegerBelowRange", Group::catalog_db, "case_avail(-32769,\"x\",1)", 1101, 1, 12},
        ErrorCase{"IntegerAboveRange", Group::catalog_db, "case_avail(1,\"x\",32768)", 1101, 1, 18},
        ErrorCase{"VeryLongInteger", Group::catalog_db, "case_avail(99999999999999999999,\"x\",1)", 1101, 1, 12},
        ErrorCase{"IntegerWithoutDigits", Group::catalog_db, "case_avail(-,\"x\",1)", 1101, 1, 13},
        ErrorCase{"IntegerWithPlus", Group::catalog_db, "case_avail(+1,\"x\",1)", 1101, 1, 12},
        ErrorCase{"QuotedInteger", Group::catalog_db, "case_avail(\"1\",\"x\",1)", 1101, 1, 12},
        ErrorCase{"ListWithoutBracket", Group::case_db, "frame(\"a\")", 1105, 1, 7},
        ErrorCase{"InnerListWithoutBracket", Group::case_db, "rule(\"k\",[\"a\"],[])", 1105, 1, 11},
        ErrorCase{"BlankInList", Group::case_db, "frame([\"a\", \"b\"])", 1103, 1, 12},
        ErrorCase{"ElementThenBlank", Group::case_db, "frame([\"a\" ,\"b\"])", 1106, 1, 11},
        ErrorCase{"ListNotClosed", Group::case_db, "frame([\"a\"", 1106, 1, 11},
        ErrorCase{"TrailingComma", Group::case_db, "frame([\"a\",])", 1103, 1, 12},
        ErrorCase{"ListTooDeep", Group::case_db, "frame([[\"a\"]])", 1103, 1, 8},
        ErrorCase{"LineTooLong", Group::case_db, "means(\"a\",\"" + std::string(max_fact_line - 12, 'x') + "\")", 1003,
                  1, 43801}),
    CaseName{});

TEST(ParseFacts, ErrorCarriesTheLineAsRead) {
  try {
    FactStore store;
    parse_facts("frame([\"a\"]\r)\r\n", Group::case_db, store, "CASE11.DBA");
    FAIL() << "no error";
  } catch (const base::FatalError& error) {
    EXPECT_EQ(error.code, 1109);
    EXPECT_EQ(error.column, 12);
    EXPECT_EQ(error.line_text, "frame([\"a\"] )");
  }
}

TEST(ParseFacts, FactsBeforeTheErrorStay) {
  FactStore store;
  EXPECT_THROW(parse_facts(good + "video(\n", Group::install_db, store, "INSTALL.DBA"), base::FatalError);
  EXPECT_EQ(store.all<video>().size(), 1u);
}

// ---- reading in pieces ----

// Reads data handed over in pieces of the given size.
void read_in_pieces(std::string_view data, std::size_t size, FactStore& store) {
  FactFileReader reader(Group::case_db, store, "CASE11.DBA");
  for (std::size_t at = 0; at < data.size(); at += size) reader.add(data.substr(at, size));
  reader.finish();
}

TEST(FactFileReader, PiecesSplitAnywhereReadAsTheWholeFile) {
  // CR LF and LF line ends, a carriage return inside a line and one at the
  // very end with no line feed after it, an escape, a nested list.
  const std::string data =
      "means(\"a\",\"x\ry\")\r\nframe([\"b\",\"c\"])\nrule(\"if_then\",[[\"d\"],[]],[\"e\"])\r\n"
      "means(\"q\",\"say \\\"hi\\\"\")\r";
  const std::string whole = format_facts(Group::case_db, parsed(data, Group::case_db));
  for (std::size_t size = 1; size <= data.size(); ++size) {
    FactStore store;
    read_in_pieces(data, size, store);
    ASSERT_EQ(format_facts(Group::case_db, store), whole) << "pieces of " << size;
  }
}

TEST(FactFileReader, AnErrorInAPieceNamesTheLineAndColumnOfTheWholeFile) {
  const std::string data = "frame([\"a\"])\r\nframe([\"b\"])\r\nframe([\"c\"] )\r\n";
  for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{16}, data.size()}) {
    FactStore store;
    try {
      read_in_pieces(data, size, store);
      FAIL() << "no error";
    } catch (const base::FatalError& error) {
      EXPECT_EQ(error.line, 3);
      EXPECT_EQ(error.column, 12);
      EXPECT_EQ(error.line_text, "frame([\"c\"] )");
    }
    EXPECT_EQ(store.all<frame>().size(), 2u);  // the facts before the error stay
  }
}

TEST(FactFileReader, UndoTakesBackOnlyTheFactsItRead) {
  FactStore store = parsed("frame([\"kept\"])\n", Group::case_db);
  store.assert_last(means{"m", "kept too"});
  FactFileReader reader(Group::case_db, store, "CASE11.DBA");
  reader.add("frame([\"new\"])\nmeans(\"n\",\"new\")\nframe([\"unfin");
  reader.undo();
  EXPECT_EQ(store.all<frame>().size(), 1u);
  EXPECT_EQ(store.all<frame>().front().entries, NameList{"kept"});
  ASSERT_EQ(store.all<means>().size(), 1u);
  EXPECT_EQ(store.all<means>().front().text, "kept too");
}

TEST(FactStoreArena, EmptyingAGroupGivesBackItsMemoryAndLeavesOtherGroups) {
  FactStore store = parsed("means(\"a\",\"read from the file\")\n", Group::case_db);
  parse_facts("t([\"k\"],\"a text line\")\n", Group::text_db, store, "CASE11.TXT");
  const auto copied = store.first_fact<means>();
  EXPECT_GT(store.arena(Group::case_db).blocks(), 0u);
  store.retract_all(Group::case_db);
  EXPECT_EQ(store.arena(Group::case_db).blocks(), 0u);
  EXPECT_TRUE(store.all<means>().empty());
  EXPECT_EQ(copied->text, "read from the file");
  EXPECT_EQ(store.all<t>().front().line, "a text line");
  // A copy of the store owns what it holds.
  FactStore copy = store;
  store.retract_all(Group::text_db);
  EXPECT_EQ(copy.all<t>().front().line, "a text line");
}

// ---- writing ----

TEST(FormatFacts, InstallGroupInDeclaredOrderWithCrLf) {
  FactStore store;
  store.assert_last(sound_effects{"on"});
  store.assert_last(video{"cga", "color", "off"});
  EXPECT_EQ(format_facts(Group::install_db, store), "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"on\")\r\n");
}

TEST(FormatFacts, EmptyGroupWritesNothing) { EXPECT_EQ(format_facts(Group::case_db, FactStore{}), ""); }

TEST(FormatFacts, EscapesLineFeedQuoteAndBackslashOnly) {
  FactStore store;
  store.assert_last(t{{"advice", "case"}, "a\"b\\c\nd\te"});
  EXPECT_EQ(format_facts(Group::text_db, store), "t([\"advice\",\"case\"],\"a\\\"b\\\\c\\nd\te\")\r\n");
}

// Every kind survives format_facts then parse_facts unchanged, with values
// that exercise escapes, blanks, limits and empty lists.
TEST(FormatFacts, EveryKindRoundTrips) {
  FactStore original;
  const std::string tricky = "a \"b\" \\c\nd, (e) [f] \\t \x1A";
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    K first{};
    K second{};
    std::apply(
        [&](auto&... field) {
          auto fill = [&](auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_integral_v<V>)
              value = std::numeric_limits<V>::min();  // -32768, or the chart's wider line numbers
            else if constexpr (std::is_same_v<V, Name> || std::is_same_v<V, Text>)
              value = tricky;
            else if constexpr (std::is_same_v<V, NameList>)
              value = {tricky, "", "x"};
            else
              value = {{tricky}, {}, {"y", "z"}};
          };
          (fill(field), ...);
        },
        first.fields());
    std::apply(
        [&](auto&... field) {
          auto fill = [&](auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_integral_v<V>) value = std::numeric_limits<V>::max();
            (void)value;  // strings and lists stay empty
          };
          (fill(field), ...);
        },
        second.fields());
    original.assert_last(first);
    original.assert_last(second);
  });

  for (Group group : all_groups) {
    SCOPED_TRACE(static_cast<int>(group));
    FactStore copy;
    parse_facts(format_facts(group, original), group, copy, "ROUND.DBA");
    for_each_kind([&](auto kind) {
      using K = decltype(kind);
      if (K::group != group) return;
      SCOPED_TRACE(K::kind_name);
      EXPECT_EQ(copy.all<K>(), original.all<K>());
    });
  }
}

}  // namespace
}  // namespace kb
