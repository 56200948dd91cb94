#include "records/lti_score.h"

#include <nlohmann/json.hpp>

#include "base/numbers.h"

namespace records {

namespace {

constexpr std::size_t critique_lines = 3;

// The first lines of the chart's critique, without blank ones.
std::string critique_of(const std::string& chart) {
  const auto start = chart.find("CASE CRITIQUE:");
  if (start == std::string::npos) return {};
  std::string lines;
  std::size_t taken = 0, at = chart.find('\n', start);
  while (at != std::string::npos && taken < critique_lines) {
    const auto end = chart.find('\n', at + 1);
    std::string line = chart.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos) {
      lines += (taken ? "\n" : "") + line.substr(line.find_first_not_of(' '));
      ++taken;
    }
    at = end;
  }
  return lines;
}

}  // namespace

std::string lti_score_body(const Play& play, const std::string& user_id, const std::string& timestamp) {
  using nlohmann::json;
  std::string comment = "Rating: " + play.end.rating + ".";
  if (const std::string critique = critique_of(play.end.chart); !critique.empty()) comment += "\n" + critique;
  const json score = {{"userId", user_id},
                      // an older record may hold a total below 0, which gradebooks refuse
                      {"scoreGiven", base::given_score(play.end.score.value_or(0))},
                      {"scoreMaximum", 100},
                      {"comment", comment},
                      {"timestamp", timestamp},
                      {"activityProgress", "Completed"},
                      {"gradingProgress", "FullyGraded"}};
  // The chart's bytes are the program's; anything not UTF-8 becomes U+FFFD.
  return score.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string lti_score_time(const Play& play) {
  const std::string& at = play.end.ended_at.empty() ? play.start.started_at : play.end.ended_at;
  if (at.size() < 2 || at.back() != 'Z') return at;
  return at.substr(0, at.size() - 1) + ".000Z";
}

}  // namespace records
