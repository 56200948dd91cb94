// The program's events taken out of its terminal output: every event
// sequence is gone from what the browser and the replay see, whole and
// well-formed ones are handed on in their places, and the output is the
// same however the pieces fall.
#include "serve/program_events.h"

#include <gtest/gtest.h>

#include "console/terminal_platform.h"

namespace serve {
namespace {

struct Filtered {
  std::string screen;
  std::vector<PlacedEvent> events;
};

Filtered filter_in_pieces(std::string_view output, std::size_t piece) {
  ProgramEventFilter filter;
  Filtered out;
  for (std::size_t at = 0; at < output.size(); at += piece)
    filter.take(output.substr(at, piece), out.screen, out.events);
  return out;
}

const std::string esc = "\x1b";

struct Case {
  const char* what;
  std::string output;
  std::string screen;
  std::vector<PlacedEvent> events;
};

TEST(ProgramEventFilter, TakesOutEveryEventSequenceAndPlacesTheGoodOnesInEveryCut) {
  const std::string big(ProgramEventFilter::most_sequence_bytes, 'x');
  const std::vector<Case> cases = {
      {"plain output", "Hello\r\n" + esc + "[1;1H", "Hello\r\n" + esc + "[1;1H", {}},
      {"an event between screens",
       "ab" + console::event_sequence("order", R"({"text":"CBC"})") + "cd",
       "abcd",
       {{2, {"order", R"({"text":"CBC"})"}}}},
      {"ended by ST",
       "a" + esc + "]7700;score;{\"score\":90}" + esc + "\\b",
       "ab",
       {{1, {"score", R"({"score":90})"}}}},
      {"a tone stays for the page", esc + "]7741;440;100\a", esc + "]7741;440;100\a", {}},
      {"another OSC stays", esc + "]0;title\a" + esc + "]77;x\a", esc + "]0;title\a" + esc + "]77;x\a", {}},
      {"an escape, then the start of another sequence", esc + esc + "]77x", esc + esc + "]77x", {}},
      {"not JSON: dropped", "a" + esc + "]7700;order;{nope\ab", "ab", {}},
      {"not an object: dropped", esc + "]7700;order;[1]\a", "", {}},
      {"a bad kind: dropped", esc + "]7700;Order;{}\a" + esc + "]7700;;{}\a" + esc + "]7700;{}\a", "", {}},
      {"not UTF-8: dropped", esc + "]7700;order;{\"a\":\"\xff\"}\a", "", {}},
      {"too long: dropped, what follows intact",
       esc + "]7700;order;{\"a\":\"" + big + "\"}\a" + "after" + console::event_sequence("critique", "{}"),
       "after",
       {{5, {"critique", "{}"}}}},
      {"an escape inside cuts it short", esc + "]7700;order;{}" + esc + "[2J" + "x", esc + "[2Jx", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {c.output.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      const Filtered out = filter_in_pieces(c.output, piece);
      EXPECT_EQ(out.screen, c.screen) << c.what << ", in pieces of " << piece;
      if (piece > c.output.size()) {
        EXPECT_EQ(out.events, c.events) << c.what;
      }
      std::vector<ProgramEvent> events, expected;
      for (const auto& placed : out.events) events.push_back(placed.event);
      for (const auto& placed : c.events) expected.push_back(placed.event);
      EXPECT_EQ(events, expected) << c.what << ", in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace serve
