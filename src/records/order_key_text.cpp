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
// it fast. False for any other form, which goes to the full parser.
bool read_plain_key(std::string_view text, std::vector<std::string>& key) {
  std::size_t names = 0, at = 1;
  if (text.size() < 2 || text[0] != '[') return false;
  if (text.size() == 2 && text[1] == ']') {
    key.clear();
    return true;
  }
  for (;;) {
    if (at >= text.size() || text[at] != '"') return false;
    ++at;
    if (names == key.size()) key.emplace_back();
    std::string& name = key[names++];
    name.clear();
    for (;;) {
      // The plain run up to the next quote or backslash, in one copy.
      std::size_t run = at;
      while (run < text.size()) {
        const auto c = static_cast<unsigned char>(text[run]);
        if (c < 0x20 || c >= 0x80) return false;  // a control byte, or UTF-8 (checked by the full parser)
        if (c == '"' || c == '\\') break;
        ++run;
      }
      if (run >= text.size()) return false;
      name.append(text.data() + at, run - at);
      at = run + 1;
      if (text[run] == '"') break;
      if (at >= text.size()) return false;
      switch (text[at++]) {
        case '"': name += '"'; break;
        case '\\': name += '\\'; break;
        case '/': name += '/'; break;
        case 'b': name += '\b'; break;
        case 'f': name += '\f'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        case 't': name += '\t'; break;
        default: return false;
      }
    }
    if (at >= text.size()) return false;
    const char after = text[at++];
    if (after == ']') {
      if (at != text.size()) return false;
      key.resize(names);
      return true;
    }
    if (after != ',') return false;
  }
}

}  // namespace

bool read_order_key(std::string_view text, std::vector<std::string>& key) {
  if (read_plain_key(text, key)) return true;
  key.clear();
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_array()) return false;
  for (const auto& name : json) {
    if (!name.is_string()) {
      key.clear();
      return false;
    }
    key.push_back(name.get<std::string>());
  }
  return true;
}

std::optional<std::vector<std::string>> order_key_from_text(const std::string& text) {
  std::vector<std::string> key;
  if (!read_order_key(text, key)) return std::nullopt;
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
