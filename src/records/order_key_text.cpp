#include "records/order_key_text.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

namespace records {

std::string order_key_to_text(const std::vector<std::string>& key) {
  // Bytes that are not UTF-8 become U+FFFD rather than an exception.
  return nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The form this program writes (a JSON array of ASCII strings, no spaces,
// no \u escapes), read in one pass without building a JSON value: reading the
// keys of a long report this way instead of by a JSON parse is what makes
// it fast. Nothing for any other form, which goes to the full parser.
std::optional<std::vector<std::string>> plain_key(std::string_view text) {
  std::vector<std::string> key;
  std::size_t at = 0;
  auto next = [&]() -> int { return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1; };
  if (next() != '[') return std::nullopt;
  if (text.size() == 2 && text[1] == ']') return key;
  for (;;) {
    if (next() != '"') return std::nullopt;
    std::string name;
    for (;;) {
      const int c = next();
      if (c < 0x20) return std::nullopt;   // the end, or a control byte
      if (c >= 0x80) return std::nullopt;  // UTF-8, checked by the full parser
      if (c == '"') break;
      if (c != '\\') {
        name += static_cast<char>(c);
        continue;
      }
      switch (next()) {
        case '"': name += '"'; break;
        case '\\': name += '\\'; break;
        case '/': name += '/'; break;
        case 'b': name += '\b'; break;
        case 'f': name += '\f'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        case 't': name += '\t'; break;
        default: return std::nullopt;
      }
    }
    key.push_back(std::move(name));
    const int after = next();
    if (after == ']') return at == text.size() ? std::optional(std::move(key)) : std::nullopt;
    if (after != ',') return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::string>> order_key_from_text(const std::string& text) {
  if (auto key = plain_key(text)) return key;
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
