// Whether the class's PostgreSQL database answers, asked every few
// seconds on a thread of its own (never on the I/O thread, which a
// database that does not answer would stall). For /readyz and /metrics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace serve {

class DatabaseProbe {
 public:
  // Checks `location` when it is a PostgreSQL URI; a SQLite file is on
  // this machine and counts as reachable.
  explicit DatabaseProbe(std::string location);
  ~DatabaseProbe();
  DatabaseProbe(const DatabaseProbe&) = delete;
  DatabaseProbe& operator=(const DatabaseProbe&) = delete;

  // 1 when the last check was answered, 0 when not, -1 for a SQLite file.
  int state() const { return state_.load(); }
  // Checks that failed so far.
  unsigned failures() const { return failures_.load(); }

 private:
  void run();

  std::string location_;
  std::atomic<int> state_{-1};
  std::atomic<unsigned> failures_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace serve
