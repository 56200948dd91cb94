// What is kept of one part played: who played it, what was ordered and when,
// how it ended, the score and the chart. Plain data, so the program fills it
// from its own state and the stores and reports need nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace records {

// How a part ended. A record is written when the part starts, as
// `program_ended`, again with each order given, with the part's result
// when the score is shown, and once more with how it ended, so a process
// that is killed or hung up mid-part still leaves a truthful record.
enum class Outcome { finished, repeated, abandoned, program_ended };

const char* outcome_name(Outcome outcome);
std::optional<Outcome> outcome_from_name(const std::string& name);

struct OrderRecord {
  std::vector<std::string> key;  // the menu path, the item and the answers
  std::string text;              // the same as the learner read it
  std::string given_at;          // ISO 8601 UTC; empty for an implied order
  bool implied = false;          // added by the case's rules, not by the learner
};

// The advice (F1) the learner read during a part: which entry it was for,
// and when.
struct AdviceRecord {
  std::vector<std::string> key;  // the menu path and its highlighted entry; ["chart"] on the chart
  std::string text;              // the entry as the learner read it
  std::string shown_at;          // ISO 8601 UTC
  bool operator==(const AdviceRecord&) const = default;
};

// What is known when a part starts.
struct PlayStart {
  std::string learner;
  int case_no = 0;
  int part_no = 0;
  std::string case_title;
  std::string part_title;
  std::string started_at;  // ISO 8601 UTC, e.g. 2026-12-23T22:46:00Z
};

// What is known when it ends.
struct PlayEnd {
  std::string ended_at;  // when it ended: when its score was shown, for a part scored
  Outcome outcome = Outcome::program_ended;
  std::optional<int> score;  // only a part that was scored has one
  std::string rating;        // "excellent", "good", "fair", "poor" or empty
  std::vector<OrderRecord> orders;
  std::vector<AdviceRecord> advice;  // in the order read
  std::string chart;                 // the chart's lines, each ending in a line feed
};

// One record, as written and as read back.
struct Play {
  std::int64_t id = 0;  // the database's number, 0 until written
  PlayStart start;
  PlayEnd end;
  // The attempt's own name (a random UUID, made by the program that plays
  // it): writing the same attempt again replaces its record, so a write
  // that is retried never makes two. Empty in records from before it.
  std::string attempt;
  // The name of the case set the part is from, when a server serves
  // several (its --cases NAME=DIR); empty in records from before and from
  // a program given none.
  std::string case_set;
  // The course of a learning platform the part was launched in (its
  // issuer, deployment and context), as the database stamped it when the
  // attempt was first written; empty for a play of no course and in
  // records from before.
  std::string course;
  // Every order the part offers (each item, and each answer to each of its
  // questions), as the program read the case files; kept per part, so a
  // teacher sees the orders nobody gave. Written with the attempt's first
  // record, empty when read back.
  std::vector<OrderRecord> offered;
  // ended_at empty: the part has not ended (or its program was killed).
  bool ended() const { return !end.ended_at.empty(); }
};

}  // namespace records
