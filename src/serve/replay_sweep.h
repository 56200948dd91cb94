// Keeps the learners' replays only as long as --keep-replays says: a
// thread of its own (deleting files is no work for the I/O thread) sweeps
// every learner's replay directory when the server starts and every hour.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace serve {

// Deletes the replays under `data` last written more than `days` days
// before `now`; the number deleted.
int sweep_replays(const std::filesystem::path& data, int days, std::filesystem::file_time_type now);

class ReplaySweeper {
 public:
  ReplaySweeper(std::filesystem::path data, int days);
  ~ReplaySweeper();
  ReplaySweeper(const ReplaySweeper&) = delete;
  ReplaySweeper& operator=(const ReplaySweeper&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace serve
