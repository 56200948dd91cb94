#include "records/play_list.h"

namespace records {

std::vector<OrderRow> order_rows(const PlayEnd& end) {
  std::vector<OrderRow> rows;
  for (const auto& order : end.orders)
    rows.push_back({order.key, order.text, order.given_at, order.implied ? order_row_implied : order_row_given});
  for (const auto& advice : end.advice) rows.push_back({advice.key, advice.text, advice.shown_at, order_row_advice});
  return rows;
}

void PlayList::add_order(std::int64_t play_id, OrderRecord order) {
  while (next_ < plays_.size() && plays_[next_].id < play_id) ++next_;
  if (next_ < plays_.size() && plays_[next_].id == play_id) plays_[next_].end.orders.push_back(std::move(order));
}

void PlayList::add_order_row(std::int64_t play_id, std::vector<std::string> key, std::string text, std::string at,
                             int kind) {
  if (kind != order_row_advice) {
    add_order(play_id, {std::move(key), std::move(text), std::move(at), kind != order_row_given});
    return;
  }
  while (next_ < plays_.size() && plays_[next_].id < play_id) ++next_;
  if (next_ < plays_.size() && plays_[next_].id == play_id)
    plays_[next_].end.advice.push_back({std::move(key), std::move(text), std::move(at)});
}

}  // namespace records
