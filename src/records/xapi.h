// A finished part as an xAPI statement, for a learning record store or an
// LMS that reads xAPI: who, "completed", which part, and the result.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/play_record.h"

namespace records {

// The statement of a scored play; nothing for one that was not scored. The
// part's IRI is `base` + "/cases/<case>/parts/<part>", the learner an
// account of `base`; the statement's id is a name-based UUID of the attempt
// and the event, the same at every export, and the attempt is the
// statement's context.registration.
std::optional<nlohmann::json> xapi_statement(const Play& play, const std::string& base);

// Every statement of one attempt, in order: "initialized" when it started,
// "responded" for each order the learner gave (the order an activity of
// the part), then "completed" with the result when it was scored, or
// "terminated" when it ended otherwise. Verbs from ADL's vocabulary.
std::vector<nlohmann::json> xapi_statements(const Play& play, const std::string& base);

// "PT1H2M3S" for the time between two ISO 8601 UTC times; nothing when
// either cannot be read or the end is before the start.
std::optional<std::string> iso_duration(const std::string& start, const std::string& end);

}  // namespace records
