// Whether a learner has seen the program's title screens today. Their 16
// seconds of waiting cannot be skipped, so a learner signing in again the
// same day starts at the catalogue. The day is kept in a small file in
// the learner's directory, so a restart or another server on the same
// data directory knows it too.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace serve {

// The day of `when` in the server's time zone (the school's), "YYYY-MM-DD".
std::string local_day(std::time_t when);

// True when the titles were shown in `directory` on `day`; otherwise
// notes that they are shown now (a note that cannot be written only
// means that they are shown once more).
bool titles_seen_on(const std::filesystem::path& directory, const std::string& day);

}  // namespace serve
