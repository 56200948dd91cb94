// The pages of the debrief replays: one attempt's player with a button at
// each of the program's markers, and a learner's list of their own
// replays. Both read files, so they are made on the work pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace serve {

// The player page of one replay file, whose contents `cast_url` serves;
// nothing when the file is not there or is no replay.
std::optional<std::string> replay_page(const std::filesystem::path& file, const std::string& cast_url,
                                       const std::string& back_url, const std::string& back_text);

// The replays of a learner's directory, newest first, each a link to its
// player at `player_url` followed by the attempt's name.
std::string replay_list_page(const std::filesystem::path& learner_directory, const std::string& player_url);

// The most of a replay file served; a larger one (never written by this
// server) is refused.
constexpr std::uintmax_t most_replay_file_bytes = 8 * 1024 * 1024;
std::optional<std::string> read_replay(const std::filesystem::path& file);

}  // namespace serve
