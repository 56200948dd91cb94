// An order key as one column of text: a JSON array of its names, so any
// name (commas, quotes and all) reads back exactly.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/play_record.h"

namespace records {

std::string order_key_to_text(const std::vector<std::string>& key);
std::optional<std::vector<std::string>> order_key_from_text(const std::string& text);

// A play's offered orders as (key text, order text), in key order: every
// writer takes the rows in the same order, so writers of one part at once
// wait for each other and never deadlock.
std::vector<std::pair<std::string, std::string>> sorted_offered(const Play& play);

}  // namespace records
