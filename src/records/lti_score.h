// The Score a learning platform is sent for a scored attempt (LTI
// Assignment and Grade Services), made when the attempt is written, so the
// score outbox sends what it finds queued and reads no plays.
#pragma once

#include <string>

#include "records/play_record.h"

namespace records {

// JSON text: scoreGiven out of scoreMaximum 100, a comment of the rating
// and the critique's first lines, completed and fully graded, at
// `timestamp`.
std::string lti_score_body(const Play& play, const std::string& user_id, const std::string& timestamp);

// The time of the attempt's end (its start when it has none) with the
// fraction of a second the platforms ask for: "2027-01-02T17:20:00.000Z".
std::string lti_score_time(const Play& play);

}  // namespace records
