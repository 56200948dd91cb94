// Records not yet written to the database, as JSON: the program keeps
// them in a file of the learner's directory when the database cannot be
// reached at its end, and writes them on its next start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/play_record.h"

namespace records {

std::string plays_to_json(const std::vector<Play>& plays);
// Nothing when the text is not such a list: every field is checked, so a
// damaged or hostile file is refused whole, never half read.
std::optional<std::vector<Play>> plays_from_json(std::string_view text);

}  // namespace records
