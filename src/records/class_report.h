// What a teacher reads from the records: the class at a glance, one part
// across the class, one learner's history.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/play_record.h"

namespace records {

// One learner on one part.
struct ClassRow {
  std::string learner;
  std::string case_set;  // the set the part is from; empty: none named
  int case_no = 0;
  int part_no = 0;
  std::string title;  // "case title: part title"
  int attempts = 0;   // every start, however it ended
  std::optional<int> best, last;
  std::string last_rating;
};

// Learners in name order, then parts by set and number.
std::vector<ClassRow> class_table(const std::vector<Play>& plays);

// One order across the learners who finished the part, each counted by
// their latest scored attempt.
struct OrderStat {
  std::vector<std::string> key;
  std::string text;
  int learners_gave = 0;
  int learners = 0;
  double mean_with = 0;                // mean score of those who gave it
  std::optional<double> mean_without;  // of those who did not, when any did not
  // An order nobody gave is counted with those that helped: it is the most
  // missed of all, and the teacher decides what it was worth.
  bool helped() const { return learners_gave == 0 || !mean_without || mean_with >= *mean_without; }
};

struct PartSummary {
  std::string case_set;  // the set the part is from; empty: none named
  int case_no = 0;
  int part_no = 0;
  std::string title;
  std::map<int, int> scores;  // score -> how many learners (latest scored attempt)
  // Orders that went with better scores first, the one most learners
  // missed at the top; then those that went with worse scores, the most
  // common first.
  std::vector<OrderStat> orders;
};

// `offered`: every order the part offers (records::RecordStore::offered_orders);
// those nobody gave are listed too, given by none.
PartSummary part_summary(const std::vector<Play>& plays, int case_no, int part_no,
                         const std::vector<OrderRecord>& offered = {});

// What a part summary is made of, over each learner's latest scored
// attempt: how many learners had each score, and for each order given how
// many gave it and the sum of their scores. Kept by the stores as plays
// are written.
struct PartTallies {
  std::string title;
  std::map<int, int> scores;
  struct Order {
    std::vector<std::string> key;
    std::string text;
    int learners_gave = 0;
    std::int64_t score_with = 0;
  };
  std::vector<Order> orders;
};

PartSummary part_summary(const PartTallies& tallies, int case_no, int part_no,
                         const std::vector<OrderRecord>& offered = {});

// Every play of one learner, oldest first.
std::vector<Play> learner_history(const std::vector<Play>& plays, const std::string& learner);

std::string play_title(const PlayStart& start);

}  // namespace records
