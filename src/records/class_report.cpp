#include "records/class_report.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace records {

namespace {

bool scored(const Play& play) { return play.end.score.has_value(); }

// The latest scored attempt of each learner at one part, by learner name.
std::map<std::string, const Play*> latest_scored(const std::vector<Play>& plays, int case_no, int part_no) {
  std::map<std::string, const Play*> latest;
  for (const auto& play : plays)
    if (scored(play) && play.start.case_no == case_no && play.start.part_no == part_no)
      latest[play.start.learner] = &play;  // plays come oldest first
  return latest;
}

}  // namespace

std::string play_title(const PlayStart& start) {
  if (start.part_title.empty()) return start.case_title;
  return start.case_title + ": " + start.part_title;
}

std::vector<ClassRow> class_table(const std::vector<Play>& plays) {
  std::map<std::tuple<std::string, std::string, int, int>, ClassRow> rows;
  for (const auto& play : plays) {
    auto& row = rows[{play.start.learner, play.case_set, play.start.case_no, play.start.part_no}];
    row.learner = play.start.learner;
    row.case_set = play.case_set;
    row.case_no = play.start.case_no;
    row.part_no = play.start.part_no;
    row.title = play_title(play.start);
    ++row.attempts;
    if (!scored(play)) continue;
    const int score = *play.end.score;
    row.best = row.best ? std::max(*row.best, score) : score;
    row.last = score;
    row.last_rating = play.end.rating;
  }
  std::vector<ClassRow> table;
  for (auto& [key, row] : rows) table.push_back(std::move(row));
  return table;
}

PartSummary part_summary(const std::vector<Play>& plays, int case_no, int part_no,
                         const std::vector<OrderRecord>& offered) {
  PartTallies tallies;
  std::map<std::vector<std::string>, PartTallies::Order> orders;
  for (const auto& [learner, play] : latest_scored(plays, case_no, part_no)) {
    tallies.title = play_title(play->start);
    const int score = *play->end.score;
    ++tallies.scores[score];
    std::map<std::vector<std::string>, bool> given;  // one count per learner
    for (const auto& order : play->end.orders)
      if (!order.implied && !given[order.key]) {
        given[order.key] = true;
        auto& tally = orders[order.key];
        tally.key = order.key;
        tally.text = order.text;
        ++tally.learners_gave;
        tally.score_with += score;
      }
  }
  for (auto& [key, order] : orders) tallies.orders.push_back(std::move(order));
  return part_summary(tallies, case_no, part_no, offered);
}

PartSummary part_summary(const PartTallies& tallies, int case_no, int part_no,
                         const std::vector<OrderRecord>& offered) {
  PartSummary summary;
  summary.case_no = case_no;
  summary.part_no = part_no;
  summary.title = tallies.title;
  summary.scores = tallies.scores;
  int learners = 0;
  std::int64_t score_sum = 0;  // sums of scores: no score, however large, overflows them
  for (const auto& [score, count] : tallies.scores) {
    learners += count;
    score_sum += static_cast<std::int64_t>(score) * count;
  }
  struct Tally {
    OrderStat stat;
    std::int64_t score_with = 0;
  };
  std::map<std::vector<std::string>, Tally> by_key;
  for (const auto& order : tallies.orders) {
    auto& tally = by_key[order.key];
    tally.stat.key = order.key;
    tally.stat.text = order.text;
    tally.stat.learners_gave = order.learners_gave;
    tally.score_with = order.score_with;
  }
  if (learners > 0)
    for (const auto& order : offered)
      if (!by_key.count(order.key)) {
        auto& tally = by_key[order.key];
        tally.stat.key = order.key;
        tally.stat.text = order.text;
      }
  for (auto& [key, tally] : by_key) {
    auto& stat = tally.stat;
    stat.learners = learners;
    if (stat.learners_gave > 0) stat.mean_with = static_cast<double>(tally.score_with) / stat.learners_gave;
    if (const int without = learners - stat.learners_gave; without > 0)
      stat.mean_without = static_cast<double>(score_sum - tally.score_with) / without;
    summary.orders.push_back(stat);
  }
  std::stable_sort(summary.orders.begin(), summary.orders.end(), [](const OrderStat& a, const OrderStat& b) {
    if (a.helped() != b.helped()) return a.helped();
    // Helpful steps: the most missed first. The others: the most common first.
    return a.helped() ? a.learners_gave < b.learners_gave : a.learners_gave > b.learners_gave;
  });
  return summary;
}

std::vector<Play> learner_history(const std::vector<Play>& plays, const std::string& learner) {
  std::vector<Play> history;
  std::copy_if(plays.begin(), plays.end(), std::back_inserter(history),
               [&](const Play& play) { return play.start.learner == learner; });
  return history;
}

}  // namespace records
