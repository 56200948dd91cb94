#include "app/checker/names.h"

#include <algorithm>
#include <cctype>

#include "caserun/text_file.h"
#include "console/strings.h"

namespace checker {

namespace {

std::string quoted(const kb::Name& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

std::string joined(const kb::NameList& key, const std::string& separator, bool quote) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) out += (i ? separator : "") + (quote ? quoted(key[i]) : key[i]);
  return out;
}

// Letters added, dropped, changed or swapped with their neighbour; letter
// case does not count.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  const auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string fact_key(const kb::NameList& key) { return "[" + joined(key, ",", true) + "]"; }
std::string text_key(const kb::NameList& key) { return "[" + joined(key, ", ", false) + "]"; }
std::string order_text(const kb::NameList& key) { return joined(key, ",", false); }

int column_of_name(const std::string& line, const kb::Name& name, int from) {
  const std::size_t at = line.find(quoted(name), static_cast<std::size_t>(std::max(from, 1) - 1));
  return at == std::string::npos ? 1 : static_cast<int>(at) + 1;
}

int column_of_key_name(const std::string& line, std::size_t index) {
  std::string_view rest = line;
  std::size_t names = 0;
  while (auto token = console::front_token(rest)) {
    const std::string& text = token->first.text;
    const std::size_t start = static_cast<std::size_t>(token->second.data() - line.data()) - text.size();
    rest = token->second;
    if (text == "[" || text == "]" || text == ",") continue;
    if (names++ == index) return static_cast<int>(start) + 1;
  }
  return 1;
}

kb::NameList key_line_reading(const kb::Name& name) { return caserun::parse_key_line("[" + name + "]"); }

bool writable_on_key_line(const kb::Name& name) { return key_line_reading(name) == kb::NameList{name}; }

std::optional<kb::Name> closest_name(const kb::Name& name, const std::vector<kb::Name>& known) {
  std::optional<kb::Name> best;
  std::size_t best_distance = 0;
  for (const kb::Name& candidate : known) {
    if (candidate == name) continue;
    const std::size_t d = edit_distance(name, candidate);
    // Letter case alone counts as no distance; otherwise a third of the
    // name may be wrong, at least one letter and at most three.
    const std::size_t allowed = std::clamp<std::size_t>(std::max(name.size(), candidate.size()) / 3, 1, 3);
    if (d > allowed) continue;
    if (!best || d < best_distance) best = candidate, best_distance = d;
  }
  return best;
}

std::optional<kb::NameList> closest_key(const kb::NameList& key, const std::set<kb::NameList>& known) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    std::vector<kb::Name> names;
    for (const kb::NameList& candidate : known) {
      if (candidate.size() != key.size()) continue;
      bool same_elsewhere = true;
      for (std::size_t j = 0; j < key.size() && same_elsewhere; ++j) same_elsewhere = j == i || candidate[j] == key[j];
      if (same_elsewhere) names.push_back(candidate[i]);
    }
    if (const auto name = closest_name(key[i], names)) {
      kb::NameList suggestion = key;
      suggestion[i] = *name;
      return suggestion;
    }
  }
  return std::nullopt;
}

std::string did_you_mean(const std::optional<kb::NameList>& key, bool as_text_key) {
  if (!key) return "";
  return " (did you mean " + (as_text_key ? text_key(*key) : fact_key(*key)) + "?)";
}

}  // namespace checker
