// What the server counts for a monitoring system, and the page it shows
// them on (/metrics, in the Prometheus text format): sessions, sign-ins,
// refusals by cause, the time from a key to the program's answer, bytes
// each way, sessions that failed and database checks that failed, the
// teacher's open event streams, the statements on their way to a learning
// record store and those it took and refused. Kept
// and read on the I/O thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace serve {

enum class Refusal {
  class_full,
  name_in_use,
  wrong_code,
  too_many_tries,
  unknown_host,
  other_origin,
  too_large,
  bad_request,
  draining,
  failed_start,
};
inline constexpr std::size_t refusal_kinds = 10;

// What is true now, read when the page is made.
struct Gauges {
  std::size_t sessions = 0, most_sessions = 0;
  bool draining = false;
  int database = -1;  // 1 reachable, 0 not, -1 not checked
  std::uint64_t database_errors = 0;
  std::int64_t event_streams = -1;  // the teacher's pages' open event streams; -1 without a feed
  bool lrs = false;                 // statements go to a learning record store
  std::int64_t lrs_waiting = -1;    // statements queued for it, -1 before its first count
  std::uint64_t lrs_sent = 0, lrs_refused = 0;
};

class Metrics {
 public:
  void sign_in() { ++sign_ins_; }
  void refused(Refusal why) { ++refusals_[static_cast<std::size_t>(why)]; }
  void output(std::size_t bytes) { output_bytes_ += bytes; }
  void input(std::size_t bytes) { input_bytes_ += bytes; }
  void session_failed() { ++session_failures_; }
  void accept_paused() { ++accept_pauses_; }
  // From keys written to the program to the first output after them.
  void key_to_screen(std::chrono::steady_clock::duration took);

  std::string page(const Gauges& now) const;

  static constexpr std::array<double, 11> latency_bounds{0.0005, 0.001, 0.002, 0.005, 0.01, 0.02,
                                                         0.05,   0.1,   0.25,  0.5,   1.0};

 private:
  std::uint64_t sign_ins_ = 0, output_bytes_ = 0, input_bytes_ = 0, session_failures_ = 0, accept_pauses_ = 0;
  std::array<std::uint64_t, refusal_kinds> refusals_{};
  std::array<std::uint64_t, latency_bounds.size()> latency_buckets_{};  // not cumulative
  std::uint64_t latency_count_ = 0;
  double latency_sum_ = 0;
};

}  // namespace serve
