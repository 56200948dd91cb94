// Which case set a part means when a report or a link names none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"

namespace records {

// Every case set with a record of that part, by name (several when the
// sets number their cases alike; none when nobody has played it).
std::optional<std::vector<std::string>> sets_with_part(RecordStore& store, int case_no, int part_no,
                                                       std::string& error);

}  // namespace records
