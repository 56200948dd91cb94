// Helpers for talking about names and keys: how they are written in fact
// files and on key lines, where a name stands on its line, and the nearest
// known name or key to a misspelt one.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kb/facts.h"

namespace checker {

// ["Lab","CBC"], as in a fact file.
std::string fact_key(const kb::NameList& key);
// [result, Lab, CBC], as on a key line.
std::string text_key(const kb::NameList& key);
// Lab,CBC, as the replay takes an order.
std::string order_text(const kb::NameList& key);

// The column (from 1) of the quoted name on a fact-file line, searched from
// column `from` on; 1 when it is not there.
int column_of_name(const std::string& line, std::string_view name, int from = 1);
// The column of the index-th name of a key line; 1 when there is none.
int column_of_key_name(const std::string& line, std::size_t index);

// Whether a name survives being written on a key line: the text reader
// splits "C-D" into three names and cannot read an empty one at all.
bool writable_on_key_line(const kb::Name& name);
// The names a key line holding this one name gives.
kb::NameList key_line_reading(const kb::Name& name);

// The known name closest to a misspelt one (a letter or two wrong, or the
// letter case), if any is close enough.
std::optional<kb::Name> closest_name(const kb::Name& name, const std::vector<kb::Name>& known);
// The known key that differs from this one in a single, misspelt name.
std::optional<kb::NameList> closest_key(const kb::NameList& key, const std::set<kb::NameList>& known);
// " (did you mean X?)" for a suggestion, empty without one.
std::string did_you_mean(const std::optional<kb::NameList>& key, bool as_text_key);

}  // namespace checker
