// Keeps the learner records: a record of every part played, written when
// the part starts, again with each order the learner gives, with its result
// (score, rating, critique, chart) and the time it ended as soon as the
// score is shown, and once more with how it ended (the time stays); a part
// cut short (the way out, a hang-up, a signal) is written with the orders
// and the chart it has. Recording changes nothing the learner sees.
//
// The database is opened for each write and closed after, so a class holds
// no connection while it thinks. A write that fails is a notice, once, and
// the part goes on; what could not be written is kept and written with the
// next write (after a wait that doubles with each failure), and at the end
// of the program it is kept in a file of the learner's directory, written
// to the database on the next start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/session.h"
#include "records/record_store.h"

namespace app {

// The file of records still to be written, in the learner's directory.
inline const std::string unsaved_records_file = "UNSAVED.REC";

// Opens the record database for one write; null, with why, when it cannot.
using StoreOpener = std::function<std::unique_ptr<records::RecordStore>(std::string& error)>;

// An order as the learner read it: an item by its text, an answer to one
// of its questions after its item ("Aspirin: 300 mg chewed"), in UTF-8.
std::string order_text(const kb::FactStore& facts, const kb::NameList& key);
// The entry that advice was asked for, as the learner read it: an order's
// text, a category's, or "the chart".
std::string advice_text(const kb::FactStore& facts, const kb::NameList& key);
// The names of an order key in UTF-8.
std::vector<std::string> utf8_names(const kb::NameList& key);

class PlayRecorder final : public console::PlayObserver {
 public:
  PlayRecorder(StoreOpener open, std::string learner, std::string case_set = {});

  void part_started(console::Session& s) override;
  void order_given(console::Session& s, const kb::NameList& key) override;
  void advice_shown(console::Session& s, const kb::NameList& key) override;
  void part_scored(console::Session& s) override;
  void part_ended(console::Session& s, console::PartEnd how) override;
  void program_ending(console::Session& s) override;

  // The attempt being played; empty between parts.
  std::string attempt() const { return play_ ? play_->attempt : std::string(); }
  // Records kept for a later write.
  std::size_t unsaved() const { return unsaved_.size(); }

 private:
  std::string now(console::Session& s) const;
  // What the part has now: its orders in list order, its score when
  // scored, its chart.
  records::PlayEnd play_end(console::Session& s, console::PartEnd how, bool scored) const;
  // Keeps the current attempt as it stands and writes everything unsaved
  // (unless the last failure was too recent and `now_or_never` is false).
  bool save(console::Session& s, bool now_or_never = false);
  void keep(const records::Play& play);
  void read_unsaved_file(console::Session& s);
  void report_failure(console::Session& s, const std::string& cause);

  StoreOpener open_;
  std::string learner_;
  std::string case_set_;
  bool failure_shown_ = false;
  bool unsaved_file_read_ = false, unsaved_file_written_ = false;
  std::optional<records::Play> play_;                        // the part being played
  bool scored_ = false;                                      // its result is in play_
  std::vector<std::pair<kb::NameList, std::string>> given_;  // the learner's orders and their times
  std::vector<records::AdviceRecord> advice_;                // the advice read, in order
  std::vector<records::Play> unsaved_;                       // the latest state of each attempt not written
  int failures_ = 0;                                         // writes failed in a row
  std::int64_t retry_at_ = 0;                                // no write tried before this time
};

}  // namespace app
