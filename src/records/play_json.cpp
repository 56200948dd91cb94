#include "records/play_json.h"

#include <nlohmann/json.hpp>

namespace records {

namespace {

using nlohmann::json;

// Bytes that are not UTF-8 become U+FFFD rather than an exception.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json order_json(const OrderRecord& order) {
  return {{"key", order.key}, {"text", order.text}, {"given_at", order.given_at}, {"implied", order.implied}};
}

json play_json(const Play& play) {
  json orders = json::array();
  for (const auto& order : play.end.orders) orders.push_back(order_json(order));
  json advice = json::array();
  for (const auto& read : play.end.advice)
    advice.push_back({{"key", read.key}, {"text", read.text}, {"shown_at", read.shown_at}});
  json value = {{"attempt", play.attempt},
                {"learner", play.start.learner},
                {"case", play.start.case_no},
                {"part", play.start.part_no},
                {"case_title", play.start.case_title},
                {"part_title", play.start.part_title},
                {"started_at", play.start.started_at},
                {"ended_at", play.end.ended_at},
                {"outcome", outcome_name(play.end.outcome)},
                {"rating", play.end.rating},
                {"orders", orders},
                {"advice", advice},
                {"chart", play.end.chart}};
  if (play.end.score) value["score"] = *play.end.score;
  if (!play.case_set.empty()) value["case_set"] = play.case_set;
  if (!play.course.empty()) value["course"] = play.course;
  return value;
}

bool take_text(const json& object, const char* name, std::string& into) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return false;
  into = found->get<std::string>();
  return true;
}

bool take_int(const json& object, const char* name, int& into) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return false;
  const auto value = found->get<long long>();
  if (value < -1000000 || value > 1000000) return false;
  into = static_cast<int>(value);
  return true;
}

std::optional<OrderRecord> order_of(const json& value) {
  OrderRecord order;
  if (!value.is_object() || !take_text(value, "text", order.text) || !take_text(value, "given_at", order.given_at))
    return std::nullopt;
  const auto key = value.find("key");
  const auto implied = value.find("implied");
  if (key == value.end() || !key->is_array() || implied == value.end() || !implied->is_boolean()) return std::nullopt;
  for (const auto& name : *key) {
    if (!name.is_string()) return std::nullopt;
    order.key.push_back(name.get<std::string>());
  }
  order.implied = implied->get<bool>();
  return order;
}

bool take_names(const json& object, const char* name, std::vector<std::string>& into) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_array()) return false;
  for (const auto& element : *found) {
    if (!element.is_string()) return false;
    into.push_back(element.get<std::string>());
  }
  return true;
}

std::optional<AdviceRecord> advice_of(const json& value) {
  AdviceRecord advice;
  if (!value.is_object() || !take_names(value, "key", advice.key) || !take_text(value, "text", advice.text) ||
      !take_text(value, "shown_at", advice.shown_at))
    return std::nullopt;
  return advice;
}

std::optional<Play> play_of(const json& value) {
  Play play;
  std::string outcome;
  if (!value.is_object() || !take_text(value, "attempt", play.attempt) || play.attempt.empty() ||
      !take_text(value, "learner", play.start.learner) || !take_int(value, "case", play.start.case_no) ||
      !take_int(value, "part", play.start.part_no) || !take_text(value, "case_title", play.start.case_title) ||
      !take_text(value, "part_title", play.start.part_title) ||
      !take_text(value, "started_at", play.start.started_at) || !take_text(value, "ended_at", play.end.ended_at) ||
      !take_text(value, "outcome", outcome) || !take_text(value, "rating", play.end.rating) ||
      !take_text(value, "chart", play.end.chart))
    return std::nullopt;
  const auto how = outcome_from_name(outcome);
  if (!how) return std::nullopt;
  play.end.outcome = *how;
  // Records kept before sets were named have none.
  if (value.contains("case_set") && !take_text(value, "case_set", play.case_set)) return std::nullopt;
  if (value.contains("course") && !take_text(value, "course", play.course)) return std::nullopt;
  if (value.contains("score")) {
    int score = 0;
    if (!take_int(value, "score", score)) return std::nullopt;
    play.end.score = score;
  }
  const auto orders = value.find("orders");
  if (orders == value.end() || !orders->is_array()) return std::nullopt;
  for (const auto& order : *orders) {
    auto read = order_of(order);
    if (!read) return std::nullopt;
    play.end.orders.push_back(std::move(*read));
  }
  // Records kept before advice was recorded have none.
  if (const auto advice = value.find("advice"); advice != value.end()) {
    if (!advice->is_array()) return std::nullopt;
    for (const auto& read : *advice) {
      auto taken = advice_of(read);
      if (!taken) return std::nullopt;
      play.end.advice.push_back(std::move(*taken));
    }
  }
  return play;
}

}  // namespace

std::string plays_to_json(const std::vector<Play>& plays) {
  json list = json::array();
  for (const auto& play : plays) list.push_back(play_json(play));
  return dumped(list) + "\n";
}

std::optional<std::vector<Play>> plays_from_json(std::string_view text) {
  const json list = json::parse(text.begin(), text.end(), nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::vector<Play> plays;
  for (const auto& value : list) {
    auto play = play_of(value);
    if (!play) return std::nullopt;
    plays.push_back(std::move(*play));
  }
  return plays;
}

}  // namespace records
