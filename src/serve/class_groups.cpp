#include "serve/class_groups.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace serve {

namespace {

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

}  // namespace

std::optional<ClassGroups> parse_class_groups(const std::string& text, std::string& error) {
  ClassGroups groups;
  std::size_t from = 0;
  for (int line_no = 1; from < text.size(); ++line_no) {
    auto to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    const std::string line = text.substr(from, to - from);
    from = to + 1;
    if (trimmed(line).empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    const std::string learner = tab == std::string::npos ? "" : trimmed(line.substr(0, tab));
    const std::string group = tab == std::string::npos ? "" : trimmed(line.substr(tab + 1));
    if (learner.empty() || group.empty() || group.find('\t') != std::string::npos ||
        learner.size() > longest_group_name || group.size() > longest_group_name) {
      error = "line " + std::to_string(line_no) + " is not \"learner<TAB>group\" (each a name of at most " +
              std::to_string(longest_group_name) + " bytes)";
      return std::nullopt;
    }
    auto& members = groups[group];
    if (std::find(members.begin(), members.end(), learner) == members.end()) members.push_back(learner);
  }
  return groups;
}

std::optional<ClassGroups> read_class_groups(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the groups file " + file;
    return std::nullopt;
  }
  std::string text;
  text.resize(largest_groups_file + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > largest_groups_file) {
    error = "the groups file " + file + " is larger than " + std::to_string(largest_groups_file / 1024 / 1024) + " MiB";
    return std::nullopt;
  }
  auto groups = parse_class_groups(text, error);
  if (!groups) error = file + ": " + error;
  return groups;
}

}  // namespace serve
