// What the record stores' tests write: a play's start and end, and
// statements run straight on a database, as an older wardround would.
#pragma once

#include <string>
#include <vector>

#include "records/both_stores.h"
#include "records/play_record.h"

namespace records::testing_support {

// Case 1 part 2 of `learner`, begun at 09:00.
PlayStart a_start(const std::string& learner);
// Its end at 09:12:30: scored 85, a given and an implied order, two advice
// pop-ups read, and its chart.
PlayEnd an_end();

bool run_sql(Backend backend, const std::string& location, const std::vector<std::string>& statements,
             std::string& error);

}  // namespace records::testing_support
