// What every step of the program works on: the console and the fact store.
// All state that outlives one operation is a fact; there are no globals.
#pragma once

#include "console/console.h"
#include "kb/fact_store.h"

namespace console {

struct Session;

// How a part of a case ended, for whoever keeps a record of it.
enum class PartEnd { finished, repeated, abandoned };

// Told what happens in each part played (the learner records listen).
// Nothing it does may change what the learner sees, but for a notice.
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
  // The score and its rating are on the screen.
  virtual void score_shown(Session&) {}
  // The discussion and critique are on the screen.
  virtual void critique_shown(Session&) {}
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
