// The rows of the orders table: a play's orders and, beside them, the advice
// the learner read, told apart by the table's `implied` column.
#pragma once

#include <string>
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

}  // namespace records
