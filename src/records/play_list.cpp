#include "records/play_list.h"

namespace records {

std::vector<OrderRow> order_rows(const PlayEnd& end) {
  std::vector<OrderRow> rows;
  for (const auto& order : end.orders)
    rows.push_back({order.key, order.text, order.given_at, order.implied ? order_row_implied : order_row_given});
  for (const auto& advice : end.advice) rows.push_back({advice.key, advice.text, advice.shown_at, order_row_advice});
  return rows;
}

void add_order_row(PlayEnd& end, std::vector<std::string> key, std::string text, std::string at, int kind) {
  if (kind == order_row_advice)
    end.advice.push_back({std::move(key), std::move(text), std::move(at)});
  else
    end.orders.push_back({std::move(key), std::move(text), std::move(at), kind != order_row_given});
}

}  // namespace records
