// The groups of a class, from the file --groups names: one line a learner
// in a group, "learner<TAB>group" (UTF-8; a learner may be in several
// groups, on a line each; blank lines and lines that begin with "#" are
// passed over). The teacher's pages filter by group. The file is read each
// time a page asks for it, so an edit shows at the next page. A learning
// platform's launch puts its learner in groups too (lti_launch.h), kept in
// the records so that every server of the class knows them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"

namespace serve {

// Group name -> its learners, in the file's order.
using ClassGroups = std::map<std::string, std::vector<std::string>>;

// Bounds on what a groups file may hold.
constexpr std::size_t largest_groups_file = 4 * 1024 * 1024;
constexpr std::size_t longest_group_name = 100;

// The groups in `text`; nothing, with `error` naming the line, when a line
// is not "learner<TAB>group" or a name is empty or too long.
std::optional<ClassGroups> parse_class_groups(const std::string& text, std::string& error);
// The same from `file`; a file larger than largest_groups_file is refused.
std::optional<ClassGroups> read_class_groups(const std::string& file, std::string& error);

// `text` (from outside: a learning platform's launch) as a group's name:
// without control characters or spaces around, cut to
// longest_group_name bytes (whole UTF-8 characters); empty when nothing is left.
std::string class_group_name(const std::string& text);

// Adds the groups that launches put learners in (kept in the records) to
// those of the file.
void add_launch_groups(ClassGroups& groups, const std::vector<records::LearnerGroup>& launched);

}  // namespace serve
