// Tells the server what the program does and what waits on the screen, as
// program events on the console (shown on no screen), and passes every word
// on to the learner records. The events and their fields:
//   part_start {"attempt", "case", "part", "title", "part_text"}  a part is loaded
//   order      {"key": [names], "text"}                          the learner gave an order
//   result     {"key": [names], "text", "lines"}                 its result is on the screen
//   score      {"score", "rating", "comment"}                    the score is on the screen
//   critique   {"lines"}                                         the discussion and critique are
//   part_end   {"how": finished|repeated|abandoned|program_ended}
// and, for a screen reader's view of the screen, what waits for a key:
//   menu       {"kind": cases|choice|question|items, "title", "entries",
//               "ordered" (items only), "highlighted"}           a menu (a question: its title
//                                                                 asks, its entries answer)
//   highlight  {"highlighted", "entry"}                          the bar moved on the same menu
//   chart      {"first", "last", "count", "lines"}               the chart's lines in view
//   advice     {"lines"}                                         an advice pop-up
//   notice     {"lines"}                                         a notice (a failure's)
//   question   {"text", "answers"}                               a question answered by a key
//   pause      {"lines", "seconds"}                              a screen that takes no keys (a
//                                                                 title screen), its words
//   pause_end  {}                                                the last such screen is gone
// A menu or chart is told again only when it changed, or came back to
// the front; "highlighted", "first" and "last" count from 1. Lists hold at
// most most_listed lines of at most most_line_bytes each, and have
// "cut": true when there was more. "attempt" is the record's attempt name
// (empty without records); names and texts are UTF-8. On a terminal, the
// screen is drawn whole right after part_start, so that a replay of the
// part can start there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/play_recorder.h"
#include "console/session.h"

namespace app {

class ProgramEvents final : public console::PlayObserver {
 public:
  // The recorder may be null (no records are kept).
  static constexpr std::size_t most_listed = 100;
  static constexpr std::size_t most_line_bytes = 160;

  explicit ProgramEvents(PlayRecorder* recorder) : recorder_(recorder) {}

  void part_started(console::Session& s) override;
  void order_given(console::Session& s, const kb::NameList& key) override;
  void result_shown(console::Session& s, const kb::NameList& key) override;
  void advice_shown(console::Session& s, const kb::NameList& key) override;
  void part_scored(console::Session& s) override;
  void score_shown(console::Session& s, const std::string& comment) override;
  void critique_shown(console::Session& s) override;
  void menu_waits(console::Session& s, const console::MenuView& view) override;
  void chart_waits(console::Session& s) override;
  void advice_text_shown(console::Session& s, const std::vector<std::string>& lines) override;
  void notice_shown(console::Session& s, const std::vector<std::string>& lines) override;
  void question_shown(console::Session& s, const std::string& text, const std::vector<std::string>& answers) override;
  void pause_shown(console::Session& s, const std::vector<std::string>& words, int seconds) override;
  void pause_ended(console::Session& s) override;
  void part_ended(console::Session& s, console::PartEnd how) override;
  void program_ending(console::Session& s) override;

 private:
  PlayRecorder* recorder_;
  bool in_part_ = false;
  // The menu or chart last told (its kind and fields, the bar left out),
  // empty once something else was shown over it.
  std::string shown_;
  int highlighted_ = 0;
};

}  // namespace app
