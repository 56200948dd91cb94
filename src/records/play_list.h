// Builds the list of plays that a store reads back: the plays in id order,
// then their orders, paired in one walk.
#pragma once

#include <cstdint>
#include <vector>

#include "records/play_record.h"

namespace records {

// The orders table keeps the advice a learner read beside their orders: its
// `implied` column says what a row is. Older records have only the first two.
constexpr int order_row_given = 0, order_row_implied = 1, order_row_advice = 2;

struct OrderRow {
  const std::vector<std::string>& key;
  const std::string& text;
  const std::string& at;  // given_at, or when the advice was read
  int kind;
};
// The rows a part's end is written as, in order: its orders, then its advice.
std::vector<OrderRow> order_rows(const PlayEnd& end);

class PlayList {
 public:
  void add_play(Play play) { plays_.push_back(std::move(play)); }
  // Orders come sorted by play id; one of a play that is not listed is dropped.
  void add_order(std::int64_t play_id, OrderRecord order);
  // A row of the orders table: an order, or the advice read (its kind says).
  void add_order_row(std::int64_t play_id, std::vector<std::string> key, std::string text, std::string at, int kind);
  std::vector<Play> take() { return std::move(plays_); }

 private:
  std::vector<Play> plays_;
  std::size_t next_ = 0;
};

}  // namespace records
