#include "records/play_list.h"

#include "records/order_key_text.h"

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

namespace {

// The row at `used` of `rows`, made or taken from `spare` when the record
// before had fewer.
template <typename Row>
Row& next_row(std::vector<Row>& rows, std::size_t& used, std::vector<Row>& spare) {
  if (used == rows.size()) {
    if (spare.empty()) {
      rows.emplace_back();
    } else {
      rows.push_back(std::move(spare.back()));
      spare.pop_back();
    }
  }
  return rows[used++];
}

template <typename Row>
void drop_rows_after(std::vector<Row>& rows, std::size_t used, std::vector<Row>& spare) {
  while (rows.size() > used) {
    spare.push_back(std::move(rows.back()));
    rows.pop_back();
  }
}

}  // namespace

void EndRows::add(std::string_view key_text, std::string_view text, std::string_view at, int kind) {
  if (kind == order_row_advice) {
    AdviceRecord& advice = next_row(end_.advice, advice_, spare_advice_);
    read_order_key(key_text, advice.key);
    advice.text.assign(text);
    advice.shown_at.assign(at);
    return;
  }
  OrderRecord& order = next_row(end_.orders, orders_, spare_orders_);
  read_order_key(key_text, order.key);
  order.text.assign(text);
  order.given_at.assign(at);
  order.implied = kind != order_row_given;
}

void EndRows::end() {
  drop_rows_after(end_.orders, orders_, spare_orders_);
  drop_rows_after(end_.advice, advice_, spare_advice_);
}

}  // namespace records
