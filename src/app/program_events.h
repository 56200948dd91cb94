// Tells a server that keeps replays what the program does, as program
// events on the console (shown on no screen), and passes every word on to
// the learner records. The events and their fields:
//   part_start {"attempt", "case", "part", "title", "part_text"}  a part is loaded
//   order      {"key": [names], "text"}                          the learner gave an order
//   result     {"key": [names], "text"}                          its result is on the screen
//   score      {"score", "rating"}                               the score is on the screen
//   critique   {}                                                the discussion and critique are
//   part_end   {"how": finished|repeated|abandoned|program_ended}
// "attempt" is the record's attempt name (empty without records); names
// and texts are UTF-8. On a terminal, the screen is drawn whole right after
// part_start, so that a replay of the part can start there.
#pragma once

#include <string>

#include "app/play_recorder.h"
#include "console/session.h"

namespace app {

class ProgramEvents final : public console::PlayObserver {
 public:
  // The recorder may be null (no records are kept).
  explicit ProgramEvents(PlayRecorder* recorder) : recorder_(recorder) {}

  void part_started(console::Session& s) override;
  void order_given(console::Session& s, const kb::NameList& key) override;
  void result_shown(console::Session& s, const kb::NameList& key) override;
  void advice_shown(console::Session& s, const kb::NameList& key) override;
  void part_scored(console::Session& s) override;
  void score_shown(console::Session& s) override;
  void critique_shown(console::Session& s) override;
  void part_ended(console::Session& s, console::PartEnd how) override;
  void program_ending(console::Session& s) override;

 private:
  PlayRecorder* recorder_;
  bool in_part_ = false;
};

}  // namespace app
