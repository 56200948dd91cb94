// Order keys kept as text read back exactly, whatever their names hold,
// and texts that are not keys read as none.
#include <gtest/gtest.h>

#include "records/order_key_text.h"

namespace {

using records::order_key_from_text;
using records::order_key_to_text;

TEST(OrderKeyText, EveryKeyReadsBackExactly) {
  const std::vector<std::vector<std::string>> keys = {
      {},
      {"Lab", "CBC"},
      {"Rx", "Aspirin", "Dose", "D300"},
      {"a \"quoted\" name", "back\\slash", "sl/ash", "comma, and ]bracket["},
      {"tab\there", "line\nfeed", "\b\f\r", std::string("\x01\x1f", 2), "\x7f"},
      {"caf\xc3\xa9", "\xe2\x9c\x93"},
      {""},
  };
  for (const auto& key : keys) {
    const auto read = order_key_from_text(order_key_to_text(key));
    ASSERT_TRUE(read) << order_key_to_text(key);
    EXPECT_EQ(*read, key) << order_key_to_text(key);
  }
}

TEST(OrderKeyText, OtherFormsOfJsonReadTooAndWhatIsNoKeyReadsAsNone) {
  EXPECT_EQ(order_key_from_text("[ \"Lab\" , \"CBC\" ]"), (std::vector<std::string>{"Lab", "CBC"}));
  EXPECT_EQ(order_key_from_text("[\"\\u0041b\"]"), (std::vector<std::string>{"Ab"}));
  for (const char* text : {"", "[", "]", "[\"Lab\"", "[\"Lab\",]", "[\"Lab\"]x", "[1]", "{\"a\":1}", "\"Lab\"",
                           "[\"a\nb\"]", "[\"\\q\"]", "[\"Lab\"][\"CBC\"]"})
    EXPECT_FALSE(order_key_from_text(text)) << text;
}

}  // namespace
