#include "records/order_key_text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace records {

std::string order_key_to_text(const std::vector<std::string>& key) {
  // Bytes that are not UTF-8 become U+FFFD rather than an exception.
  return nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> order_key_from_text(const std::string& text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_array()) return std::nullopt;
  std::vector<std::string> key;
  for (const auto& name : json) {
    if (!name.is_string()) return std::nullopt;
    key.push_back(name.get<std::string>());
  }
  return key;
}

std::vector<std::pair<std::string, std::string>> sorted_offered(const Play& play) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& order : play.offered) rows.emplace_back(order_key_to_text(order.key), order.text);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
             rows.end());
  return rows;
}

}  // namespace records
