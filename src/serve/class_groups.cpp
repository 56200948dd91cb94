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

std::string class_group_name(const std::string& text) {
  std::string name;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= ' ' && c != 127) name += c;
  name = trimmed(name);
  if (name.size() > longest_group_name) {
    std::size_t end = longest_group_name;
    // Back to the start of the character cut.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name = trimmed(name.substr(0, end));
  }
  return name;
}

void add_launch_groups(ClassGroups& groups, const std::vector<records::LearnerGroup>& launched) {
  for (const auto& each : launched) {
    auto& members = groups[each.group];
    if (std::find(members.begin(), members.end(), each.learner) == members.end()) members.push_back(each.learner);
  }
}

}  // namespace serve
