#include "app/checker/names.h"

#include "app/checker/suggestions.h"

#include <algorithm>
#include <cctype>

#include "caserun/text_file.h"
#include "console/strings.h"

namespace checker {

namespace {

std::string quoted(std::string_view name) {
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
  for (std::size_t i = 0; i < key.size(); ++i) out += (i ? separator : "") + (quote ? quoted(key[i]) : key[i].str());
  return out;
}

}  // namespace

std::string fact_key(const kb::NameList& key) { return "[" + joined(key, ",", true) + "]"; }
std::string text_key(const kb::NameList& key) { return "[" + joined(key, ", ", false) + "]"; }
std::string order_text(const kb::NameList& key) { return joined(key, ",", false); }

int column_of_name(const std::string& line, std::string_view name, int from) {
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
  return NameSuggester(known).closest(name);
}

std::optional<kb::NameList> closest_key(const kb::NameList& key, const std::set<kb::NameList>& known) {
  return KeySuggester(known).closest(key);
}

std::string did_you_mean(const std::optional<kb::NameList>& key, bool as_text_key) {
  if (!key) return "";
  return " (did you mean " + (as_text_key ? text_key(*key) : fact_key(*key)) + "?)";
}

}  // namespace checker
