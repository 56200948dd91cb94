// The statements of an attempt built as JSON values (nlohmann::json), as
// the server and the report once wrote them: the reference that
// records::XapiWriter's text must equal byte for byte, and the peer of its
// benchmark.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/play_record.h"

namespace records {

// The "completed" statement of a scored play; nothing for one that was not scored.
std::optional<nlohmann::json> value_statement(const Play& play, const std::string& base);

// Every statement of one attempt, in order.
std::vector<nlohmann::json> value_statements(const Play& play, const std::string& base);

// The statements as the values' own dump writes them, one a line.
std::string xapi_value_lines(const Play& play, const std::string& base);

}  // namespace records
