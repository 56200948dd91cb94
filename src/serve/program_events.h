// The program's events in its terminal output: each is the private
// sequence ESC ] 7700 ; kind ; json BEL (or ESC \ in place of BEL), which
// wardround writes when WARDROUND_EVENTS=1. The filter takes every such
// sequence out of the output before the browser or a replay sees it, and
// hands on those that are whole, bounded and well formed: the kind of
// lower-case letters and '_', the text one JSON object. A sequence longer
// than most_sequence_bytes is dropped unread. Output is taken in pieces as
// it is read; a sequence split between pieces is held until it is whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace serve {

struct ProgramEvent {
  std::string kind;
  std::string json;  // one line, an object
  bool operator==(const ProgramEvent&) const = default;
};

// An event and where it came in the output: after `at` bytes of the
// screen's output of the same piece.
struct PlacedEvent {
  std::size_t at = 0;
  ProgramEvent event;
  bool operator==(const PlacedEvent&) const = default;
};

class ProgramEventFilter {
 public:
  static constexpr std::size_t most_sequence_bytes = 64 * 1024;

  // Appends to `screen` what `bytes` holds for the terminal, and to
  // `events` every event it completes, placed in `screen`.
  void take(std::string_view bytes, std::string& screen, std::vector<PlacedEvent>& events);

 private:
  enum class State { text, escape, prefix, body, body_escape, dropping, dropping_escape };
  void finish(std::size_t at, std::vector<PlacedEvent>& events);

  State state_ = State::text;
  std::string held_;  // the start of what may be an event's sequence, not yet passed on
  std::string body_;  // the kind and text of the event being read
};

}  // namespace serve
