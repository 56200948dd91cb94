// What every step of the program works on: the console and the fact store.
// All state that outlives one operation is a fact; there are no globals.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "kb/fact_store.h"

namespace console {

struct Session;

// How a part of a case ended, for whoever keeps a record of it.
enum class PartEnd { finished, repeated, abandoned };

// A menu as the learner sees it: for a screen reader's view of the screen.
// Texts are the screen's (code page 437).
struct MenuView {
  enum class Kind { cases, choice, question, items };
  Kind kind = Kind::choice;  // question: an order's follow-up question, its answers the entries
  std::string title;
  std::vector<std::string> entries;
  std::vector<bool> ordered;  // items: the mark of each entry
  int highlighted = 1;        // from 1
};

// Told what happens in each part played (the learner records listen) and
// what is on the screen (the program's events listen). Nothing it does may
// change what the learner sees, but for a notice.
class PlayObserver {
 public:
  virtual ~PlayObserver() = default;
  // The part of prog_status is loaded and about to be presented.
  virtual void part_started(Session& s) = 0;
  // The learner ordered `key` (an item, or the answer to its question).
  virtual void order_given(Session& s, const kb::NameList& key) = 0;
  // The part was scored: its score, rating, critique and chart are known
  // and about to be shown.
  virtual void part_scored(Session& s) = 0;
  // The result of an order is on the screen (and waits for a key).
  virtual void result_shown(Session&, const kb::NameList& /*key*/) {}
  // The learner asked for advice (F1) on `key`, a menu path and its
  // highlighted entry (["chart"] on the chart), and it is on the screen.
  virtual void advice_shown(Session&, const kb::NameList& /*key*/) {}
  // The score, its rating and the comment are on the screen.
  virtual void score_shown(Session&, const std::string& /*comment*/) {}
  // The discussion and critique are on the screen.
  virtual void critique_shown(Session&) {}
  // A menu waits for a key: told at each key it waits for, the same menu
  // again as its bar moves.
  virtual void menu_waits(Session&, const MenuView&) {}
  // The chart's view (chart_posn) waits for a key: told at each key.
  virtual void chart_waits(Session&) {}
  // An advice pop-up is on the screen, asked for or not: its lines.
  virtual void advice_text_shown(Session&, const std::vector<std::string>& /*lines*/) {}
  // A notice that waits for a key is on the screen (a failure's).
  virtual void notice_shown(Session&, const std::vector<std::string>& /*lines*/) {}
  // A question to answer by a key is on the screen (the escape dialogue).
  virtual void question_shown(Session&, const std::string& /*text*/, const std::vector<std::string>& /*answers*/) {}
  // A screen that takes no keys stays for `seconds` and then goes (a
  // title screen): the words it shows.
  virtual void pause_shown(Session&, const std::vector<std::string>& /*words*/, int /*seconds*/) {}
  // The last of such screens is gone: the program goes on.
  virtual void pause_ended(Session&) {}
  // The learner chose what comes next after the score, or abandoned the part.
  virtual void part_ended(Session& s, PartEnd how) = 0;
  // The program is ending (the way out, a hang-up, a signal), perhaps in
  // the middle of a part. Nothing may be shown any more.
  virtual void program_ending(Session& s) = 0;
};

struct Session {
  Console& con;
  kb::FactStore& facts;
  PlayObserver* observer = nullptr;
};

}  // namespace console
