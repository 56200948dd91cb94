#include "serve/replay_sweep.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "serve/replay.h"

namespace serve {

namespace fs = std::filesystem;

int sweep_replays(const fs::path& data, int days, fs::file_time_type now) {
  const auto oldest = now - std::chrono::hours(24) * days;
  int deleted = 0;
  std::error_code error;
  for (const auto& learner : fs::directory_iterator(data, error)) {
    std::error_code ignored;
    if (!learner.is_directory(ignored)) continue;
    for (const auto& file : fs::directory_iterator(replay_directory(learner.path()), ignored)) {
      std::error_code file_error;
      if (file.path().extension() != ".cast" || !file.is_regular_file(file_error)) continue;
      const auto written = file.last_write_time(file_error);
      if (!file_error && written < oldest && fs::remove(file.path(), file_error)) ++deleted;
    }
  }
  return deleted;
}

ReplaySweeper::ReplaySweeper(fs::path data, int days)
    : thread_([this, data = std::move(data), days](std::stop_token stop) {
        for (;;) {
          const int deleted = sweep_replays(data, days, fs::file_time_type::clock::now());
          if (deleted > 0)
            std::fprintf(stderr, "wardround-serve: %d replay%s older than %d days deleted\n", deleted,
                         deleted == 1 ? "" : "s", days);
          std::unique_lock lock(mutex_);
          if (wake_.wait_for(lock, stop, std::chrono::hours(1), [] { return false; })) return;
          if (stop.stop_requested()) return;
        }
      }) {}

ReplaySweeper::~ReplaySweeper() {
  thread_.request_stop();
  wake_.notify_all();
}

}  // namespace serve
