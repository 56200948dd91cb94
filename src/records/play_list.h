// The rows of the orders table: a play's orders and, beside them, the advice
// the learner read, told apart by the table's `implied` column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/play_record.h"

namespace records {

// Older records have only the first two kinds.
constexpr int order_row_given = 0, order_row_implied = 1, order_row_advice = 2;

struct OrderRow {
  const std::vector<std::string>& key;
  const std::string& text;
  const std::string& at;  // given_at, or when the advice was read
  int kind;
};
// The rows a part's end is written as, in order: its orders, then its advice.
std::vector<OrderRow> order_rows(const PlayEnd& end);

// Puts a row read back from the orders table into the play's end: an order,
// or the advice read (its kind says).
void add_order_row(PlayEnd& end, std::vector<std::string> key, std::string text, std::string at, int kind);

// The rows of one record after another read into the same end, each in
// the place of one the record before had: its strings keep their room, so
// a long export allocates only for a record longer than any before it.
class EndRows {
 public:
  explicit EndRows(PlayEnd& end) : end_(end) {}
  // The next record's rows follow.
  void begin() { orders_ = advice_ = 0; }
  // One row of the orders table (`key_text` as kept: an unreadable key
  // reads as an empty one).
  void add(std::string_view key_text, std::string_view text, std::string_view at, int kind);
  // After the record's last row: the rows of the one before that it does
  // not have go (kept aside for the next).
  void end();

 private:
  PlayEnd& end_;
  std::size_t orders_ = 0, advice_ = 0;
  std::vector<OrderRecord> spare_orders_;
  std::vector<AdviceRecord> spare_advice_;
};

}  // namespace records
