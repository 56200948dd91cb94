// The debrief replay: each part a learner plays, recorded from its
// session's output as an asciicast v2 file (asciinema's format: a header
// line, then one [seconds, "o", text] line per piece of output) in
// `replays/ATTEMPT.cast` of the learner's directory, with a marker line
// [seconds, "m", label] at each order, result, score and critique the
// program reports. A recording starts at the program's part_start event
// and ends at its part_end (or when the program does). Output is written as
// UTF-8: a character split between pieces waits for its end, and a byte
// that is not UTF-8 becomes U+FFFD. An attempt's file stops growing at
// its size budget, with a marker saying so.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "serve/session.h"

namespace serve {

// The largest replay of one attempt; a part played whole is about a tenth
// of it.
constexpr std::size_t most_replay_bytes = 4 * 1024 * 1024;

// Where the replays of a learner's directory are, and the file of one
// attempt (empty when the attempt's name is not one the program makes).
std::filesystem::path replay_directory(const std::filesystem::path& learner_directory);
std::filesystem::path replay_file(const std::filesystem::path& learner_directory, std::string_view attempt);

// The length of `bytes` without a UTF-8 character cut short at its end.
std::size_t complete_utf8_length(std::string_view bytes);

class ReplayRecorder final : public OutputListener {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  ReplayRecorder(std::filesystem::path learner_directory, std::size_t budget = most_replay_bytes,
                 Clock clock = std::chrono::steady_clock::now);

  void screen_output(std::string_view bytes) override;
  void program_event(const ProgramEvent& event) override;
  // The program has ended: the recording, if any, is closed.
  void close();
  // The attempt being recorded; empty when none is.
  const std::string& attempt() const { return attempt_; }

 private:
  void start(const std::string& attempt, const std::string& title);
  void write_line(const std::string& line);
  double seconds() const;

  std::filesystem::path directory_;
  std::size_t budget_;
  Clock clock_;
  std::ofstream file_;
  std::string attempt_;
  std::string pending_;  // the start of a character still to come
  std::chrono::steady_clock::time_point started_;
  std::size_t written_ = 0;
  bool full_ = false;
};

}  // namespace serve
