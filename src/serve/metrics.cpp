#include "serve/metrics.h"

#include <cstdio>

namespace serve {

namespace {

const char* const refusal_names[refusal_kinds] = {"class_full",   "name_in_use",  "wrong_code", "too_many_tries",
                                                  "unknown_host", "other_origin", "too_large",  "bad_request",
                                                  "draining",     "failed_start"};

void family(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void sample(std::string& out, const std::string& name, double value) {
  char number[64];
  std::snprintf(number, sizeof number, "%.17g", value);
  out += name + " " + number + "\n";
}

void sample(std::string& out, const std::string& name, std::uint64_t value) {
  out += name + " " + std::to_string(value) + "\n";
}

std::string bound_text(double bound) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", bound);
  return text;
}

}  // namespace

void Metrics::key_to_screen(std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  for (std::size_t i = 0; i < latency_bounds.size(); ++i)
    if (seconds <= latency_bounds[i]) {
      ++latency_buckets_[i];
      break;
    }
  ++latency_count_;
  latency_sum_ += seconds;
}

std::string Metrics::page(const Gauges& now) const {
  std::string out;
  family(out, "wardround_sessions", "gauge", "Learners' sessions running now.");
  sample(out, "wardround_sessions", std::uint64_t{now.sessions});
  family(out, "wardround_sessions_limit", "gauge", "The most sessions the server runs at once.");
  sample(out, "wardround_sessions_limit", std::uint64_t{now.most_sessions});
  family(out, "wardround_draining", "gauge", "1 while the server is draining: no new sign-ins.");
  sample(out, "wardround_draining", std::uint64_t{now.draining});
  if (now.database >= 0) {
    family(out, "wardround_database_up", "gauge", "1 when the records database answered its last check.");
    sample(out, "wardround_database_up", static_cast<std::uint64_t>(now.database));
  }
  if (now.event_streams >= 0) {
    family(out, "wardround_event_streams", "gauge", "Teacher's pages open with live updates.");
    sample(out, "wardround_event_streams", static_cast<std::uint64_t>(now.event_streams));
  }
  if (now.lrs) {
    if (now.lrs_waiting >= 0) {
      family(out, "wardround_lrs_queue", "gauge", "xAPI statements waiting to be sent to the learning record store.");
      sample(out, "wardround_lrs_queue", static_cast<std::uint64_t>(now.lrs_waiting));
    }
    family(out, "wardround_lrs_statements_total", "counter",
           "xAPI statements the learning record store took or refused for good.");
    sample(out, "wardround_lrs_statements_total{result=\"sent\"}", now.lrs_sent);
    sample(out, "wardround_lrs_statements_total{result=\"refused\"}", now.lrs_refused);
  }
  family(out, "wardround_sign_ins_total", "counter", "Sessions started.");
  sample(out, "wardround_sign_ins_total", sign_ins_);
  family(out, "wardround_refusals_total", "counter", "Requests refused, by cause.");
  for (std::size_t i = 0; i < refusal_kinds; ++i)
    sample(out, std::string("wardround_refusals_total{cause=\"") + refusal_names[i] + "\"}", refusals_[i]);
  family(out, "wardround_session_failures_total", "counter", "Sessions ended by an error in the server.");
  sample(out, "wardround_session_failures_total", session_failures_);
  family(out, "wardround_accept_pauses_total", "counter", "Times accepting paused, out of descriptors.");
  sample(out, "wardround_accept_pauses_total", accept_pauses_);
  family(out, "wardround_database_errors_total", "counter", "Checks of the records database that failed.");
  sample(out, "wardround_database_errors_total", now.database_errors);
  family(out, "wardround_output_bytes_total", "counter", "Bytes of the programs' screens read.");
  sample(out, "wardround_output_bytes_total", output_bytes_);
  family(out, "wardround_input_bytes_total", "counter", "Bytes of keys given to the programs.");
  sample(out, "wardround_input_bytes_total", input_bytes_);
  family(out, "wardround_key_to_screen_seconds", "histogram",
         "Time from keys given to a program to the first output after them.");
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < latency_bounds.size(); ++i) {
    cumulative += latency_buckets_[i];
    sample(out, "wardround_key_to_screen_seconds_bucket{le=\"" + bound_text(latency_bounds[i]) + "\"}", cumulative);
  }
  sample(out, "wardround_key_to_screen_seconds_bucket{le=\"+Inf\"}", latency_count_);
  sample(out, "wardround_key_to_screen_seconds_sum", latency_sum_);
  sample(out, "wardround_key_to_screen_seconds_count", latency_count_);
  return out;
}

}  // namespace serve
