#include "records/xapi.h"

#include "records/attempt_name.h"
#include "records/class_report.h"
#include "records/time_text.h"

#include <algorithm>

namespace records {

namespace {

// Text that came from a case file or a learner, safe for JSON whatever its bytes.
nlohmann::json text(const std::string& s) {
  return nlohmann::json::parse(nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::optional<std::string> iso_duration(const std::string& start, const std::string& end) {
  const auto from = utc_time_of(start), to = utc_time_of(end);
  if (!from || !to || *to < *from) return std::nullopt;
  const long seconds = static_cast<long>(*to - *from);
  std::string duration = "PT";
  if (seconds >= 3600) duration += std::to_string(seconds / 3600) + "H";
  if (seconds % 3600 >= 60) duration += std::to_string(seconds % 3600 / 60) + "M";
  if (seconds % 60 || seconds == 0) duration += std::to_string(seconds % 60) + "S";
  return duration;
}

std::optional<nlohmann::json> xapi_statement(const Play& play, const std::string& base) {
  if (!play.end.score) return std::nullopt;
  const int raw = *play.end.score;
  const std::string part_iri =
      base + "/cases/" + std::to_string(play.start.case_no) + "/parts/" + std::to_string(play.start.part_no);
  nlohmann::json result = {
      // Scores are "out of 100" but not clamped: the range widens to hold
      // the raw score, as the statement's rules require.
      {"score",
       {{"raw", raw},
        {"min", std::min(0, raw)},
        {"max", std::max(100, raw)},
        {"scaled", std::clamp(raw / 100.0, -1.0, 1.0)}}},
      {"success", play.end.rating != "poor" && !play.end.rating.empty()},
      {"completion", true},
  };
  if (const auto duration = iso_duration(play.start.started_at, play.end.ended_at)) result["duration"] = *duration;
  nlohmann::json statement = {
      {"actor",
       {{"objectType", "Agent"},
        {"name", text(play.start.learner)},
        {"account", {{"homePage", base}, {"name", text(play.start.learner)}}}}},
      {"verb", {{"id", "http://adlnet.gov/expapi/verbs/completed"}, {"display", {{"en-US", "completed"}}}}},
      {"object",
       {{"objectType", "Activity"},
        {"id", part_iri},
        {"definition",
         {{"name", {{"en-US", text(play_title(play.start))}}},
          {"type", "http://adlnet.gov/expapi/activities/simulation"}}}}},
      {"result", result},
  };
  if (!play.end.ended_at.empty()) statement["timestamp"] = play.end.ended_at;
  // Named by the attempt and the event, so that a second export or a
  // retry gives a store the same statement, never a second one. Records
  // from before attempts had names are named by their row.
  const std::string space = name_based_uuid(url_name_space, base).value_or(url_name_space);
  const bool named = !play.attempt.empty() && name_based_uuid(play.attempt, "").has_value();  // a UUID already
  const std::string registration =
      named ? play.attempt : name_based_uuid(space, "record/" + std::to_string(play.id)).value_or(space);
  statement["id"] = name_based_uuid(space, registration + "/completed").value_or(registration);
  statement["context"] = {{"registration", registration}, {"platform", "wardround"}};
  return statement;
}

}  // namespace records
