#include "kb/charset.h"

#include <gtest/gtest.h>

#include "support/param_names.h"

namespace kb {
namespace {

struct Conversion {
  const char* name;
  std::string file;
  std::string loaded;
};

// Tests are listed by their case names, not as byte dumps.
void PrintTo(const Conversion& c, std::ostream* out) { *out << c.name; }

class Conversions : public testing::TestWithParam<Conversion> {};

TEST_P(Conversions, GiveThePcCharacterSet) { EXPECT_EQ(to_pc_charset(GetParam().file), GetParam().loaded); }

INSTANTIATE_TEST_SUITE_P(
    All, Conversions,
    testing::Values(Conversion{"AsciiUnchanged", "t([\"a\"],\"plain\\n\")\r\n", "t([\"a\"],\"plain\\n\")\r\n"},
                    Conversion{"Utf8Accents", "caf\xC3\xA9 5 \xC2\xB5g \xC2\xB1 2", "caf\x82 5 \xE6g \xF1 2"},
                    Conversion{"Utf8BoxAndBlock", "\xE2\x94\x8C\xE2\x96\x88", "\xDA\xDB"},
                    Conversion{"ByteOrderMarkDropped", "\xEF\xBB\xBFmeans(\"x\",\"y\")", "means(\"x\",\"y\")"},
                    Conversion{"PcCharsetUnchanged", "caf\x82 \xE6g", "caf\x82 \xE6g"},
                    Conversion{"OneBadByteKeepsTheWholeFile", "caf\xC3\xA9 and caf\x82", "caf\xC3\xA9 and caf\x82"},
                    Conversion{"OverlongFormIsNotUtf8", "a\xC0\xAF\xC3\xA9", "a\xC0\xAF\xC3\xA9"},
                    Conversion{"SurrogateIsNotUtf8", "\xED\xA0\x80\xC3\xA9", "\xED\xA0\x80\xC3\xA9"},
                    Conversion{"TruncatedSequenceIsNotUtf8", "\xC3\xA9\xE2\x94", "\xC3\xA9\xE2\x94"}),
    CaseName{});

TEST(Charset, CharactersThePcSetLacksBecomeQuestionMarksAndAreReported) {
  std::vector<UnmappedCharacter> unmapped;
  EXPECT_EQ(to_pc_charset("\xC3\xA9\n12\xE2\x82\xAC \xE2\x82\xAC", &unmapped), "\x82\n12? ?");
  ASSERT_EQ(unmapped.size(), 2u);
  EXPECT_EQ(unmapped[0].line, 2);
  EXPECT_EQ(unmapped[0].column, 3);
  EXPECT_EQ(unmapped[0].character, U'\u20AC');
  EXPECT_EQ(unmapped[1].column, 5);
}

TEST(Charset, BrokenUtf8IsLocatedOnlyWhenTheFileHoldsUtf8) {
  const auto at = broken_utf8("ok\ncaf\xC3\xA9 na\xEFve \xC2\xB5g");
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->line, 2);
  EXPECT_EQ(at->column, 9);
  EXPECT_FALSE(broken_utf8("pc set only: caf\x82").has_value());
  EXPECT_FALSE(broken_utf8("caf\xC3\xA9").has_value());
  // Box characters of the PC set pair up as UTF-8 only by chance.
  EXPECT_FALSE(broken_utf8("\xDA\xC4\xC4\xBF \xC0\xC4\xC4\xD9").has_value());
}

}  // namespace
}  // namespace kb

TEST(Charset, AFileReadWholeIsConvertedLikeItsBytes) {
  for (std::string bytes : {std::string("plain ascii, longer than one word"), std::string("Caf\xC3\xA9 \xC2\xB5g"),
                            std::string("Caf\x82 in the PC set"), std::string("")}) {
    const std::string expected = kb::to_pc_charset(std::string_view(bytes));
    EXPECT_EQ(kb::to_pc_charset(std::move(bytes)), expected);
  }
}

// One byte beyond ASCII is found wherever it lies: in a block of 32, in a
// word of 8 after the blocks, or among the last bytes.
TEST(Charset, PlainAsciiFindsOneHighByteAnywhere) {
  for (std::size_t size = 0; size <= 80; ++size) {
    std::string bytes(size, 'a');
    EXPECT_TRUE(kb::plain_ascii(bytes)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      bytes[at] = '\x80';
      EXPECT_FALSE(kb::plain_ascii(bytes)) << size << " " << at;
      bytes[at] = '\x7F';
    }
    EXPECT_TRUE(kb::plain_ascii(bytes)) << size;
  }
}
