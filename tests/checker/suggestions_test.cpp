// Suggestions made once for many questions: each question gets the first
// name, in list order, at the least distance, however often it is asked
// (the first question measures every name, later ones look up those one
// slip away first).
#include "app/checker/suggestions.h"

#include <gtest/gtest.h>

#include <string>

namespace checker {
namespace {

std::vector<kb::Name> items(int count) {
  std::vector<kb::Name> names;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    names.push_back("Item_" + std::string(3 - number.size(), '0') + number);
  }
  names.push_back("Aspirin");
  return names;
}

TEST(Suggestions, AMisspeltNameGetsTheFirstOfTheNearestNames) {
  const struct {
    const char* name;
    std::optional<kb::Name> expected;
  } cases[] = {
      {"Itme_042", "Item_042"},       // two letters swapped
      {"Item_42", "Item_042"},        // a letter missing
      {"ITEM_099", "Item_099"},       // letter case alone
      {"Item_050", "Item_000"},       // never itself; the first of many one letter away
      {"Item_0500", "Item_000"},      // a letter too many: Item_050 is as close, but later
      {"Asprin", "Aspirin"},          // a letter missing
      {"Aspryn", "Aspirin"},          // two slips
      {"Ispirin_xyz", std::nullopt},  // too far
      {"Qwerty", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NameSuggester suggest(items(100));
    EXPECT_EQ(suggest.closest(c.name), c.expected);
    EXPECT_EQ(suggest.closest(c.name), c.expected);
  }
}

TEST(Suggestions, AKeyIsMatchedByTheFirstPositionThatHasACloseName) {
  std::set<kb::NameList> known;
  for (const kb::Name& item : items(100)) known.insert({"Lab", item});
  known.insert({"Rx", "Aspirin"});
  const KeySuggester suggest(known);
  EXPECT_EQ(suggest.closest({"Lab", "Itme_007"}), (kb::NameList{"Lab", "Item_007"}));
  EXPECT_EQ(suggest.closest({"Lab", "Item_70"}), (kb::NameList{"Lab", "Item_070"}));
  EXPECT_EQ(suggest.closest({"Rxx", "Aspirin"}), (kb::NameList{"Rx", "Aspirin"}));
  EXPECT_EQ(suggest.closest({"Rx", "Item_007"}), std::nullopt);  // "Rx" has no such item, "Lab" is too far
  EXPECT_EQ(suggest.closest({"Lab"}), std::nullopt);             // no known key of one name
}

}  // namespace
}  // namespace checker
