#include "records/xapi_values.h"

#include "base/numbers.h"

#include "records/attempt_name.h"
#include "records/class_report.h"
#include "records/percent_encoding.h"
#include "records/xapi.h"

#include <algorithm>
#include <map>

namespace records {

namespace {

// Text that came from a case file or a learner, safe for JSON whatever its bytes.
nlohmann::json text(const std::string& s) {
  return nlohmann::json::parse(nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

namespace {

constexpr const char* verbs = "http://adlnet.gov/expapi/verbs/";

// What every statement of one attempt shares.
struct Attempt {
  std::string space, registration, part_iri;
  nlohmann::json actor, part, context;
};

Attempt attempt_of(const Play& play, const std::string& base) {
  Attempt a;
  // Statements are named by the attempt and the event, so that a second
  // export or a retry gives a store the same statement, never a second
  // one. Records from before attempts had names are named by their row.
  a.space = name_based_uuid(url_name_space, base).value_or(url_name_space);
  const bool named = !play.attempt.empty() && name_based_uuid(play.attempt, "").has_value();  // a UUID already
  a.registration =
      named ? play.attempt : name_based_uuid(a.space, "record/" + std::to_string(play.id)).value_or(a.space);
  // A part of a named set is an activity of that set; records of no set
  // keep the IRIs they always had.
  const std::string set_iri = play.case_set.empty() ? "" : base + "/sets/" + percent_encoded(play.case_set);
  a.part_iri = (set_iri.empty() ? base : set_iri) + "/cases/" + std::to_string(play.start.case_no) + "/parts/" +
               std::to_string(play.start.part_no);
  a.actor = {{"objectType", "Agent"},
             {"name", text(play.start.learner)},
             {"account", {{"homePage", base}, {"name", text(play.start.learner)}}}};
  a.part = {{"objectType", "Activity"},
            {"id", a.part_iri},
            {"definition",
             {{"name", {{"en-US", text(play_title(play.start))}}},
              {"type", "http://adlnet.gov/expapi/activities/simulation"}}}};
  a.context = {{"registration", a.registration}, {"platform", "wardround"}};
  if (!set_iri.empty())
    a.context["contextActivities"] = {
        {"grouping",
         {{{"objectType", "Activity"},
           {"id", set_iri},
           {"definition",
            {{"name", {{"en-US", text(play.case_set)}}}, {"type", "http://adlnet.gov/expapi/activities/course"}}}}}}};
  return a;
}

nlohmann::json statement(const Attempt& a, const std::string& event, const std::string& verb, nlohmann::json object,
                         const std::string& timestamp) {
  nlohmann::json s = {
      {"id", name_based_uuid(a.space, a.registration + "/" + event).value_or(a.registration)},
      {"actor", a.actor},
      {"verb", {{"id", verbs + verb}, {"display", {{"en-US", verb}}}}},
      {"object", std::move(object)},
      {"context", a.context},
  };
  if (!timestamp.empty()) s["timestamp"] = timestamp;
  return s;
}

nlohmann::json completed(const Play& play, const Attempt& a) {
  // Older records may hold a total below 0; the score given is never below
  // 0. Above 100 the range widens to hold it, as the statement's rules require.
  const int raw = base::given_score(*play.end.score);
  nlohmann::json result = {
      {"score", {{"raw", raw}, {"min", 0}, {"max", std::max(100, raw)}, {"scaled", std::min(raw / 100.0, 1.0)}}},
      {"success", play.end.rating != "poor" && !play.end.rating.empty()},
      {"completion", true},
  };
  if (const auto duration = iso_duration(play.start.started_at, play.end.ended_at)) result["duration"] = *duration;
  nlohmann::json s = statement(a, "completed", "completed", a.part, play.end.ended_at);
  s["result"] = result;
  return s;
}

}  // namespace

std::optional<nlohmann::json> value_statement(const Play& play, const std::string& base) {
  if (!play.end.score) return std::nullopt;
  return completed(play, attempt_of(play, base));
}

std::vector<nlohmann::json> value_statements(const Play& play, const std::string& base) {
  const Attempt a = attempt_of(play, base);
  std::vector<nlohmann::json> all = {statement(a, "initialized", "initialized", a.part, play.start.started_at)};
  std::map<std::string, int> times;  // each order's statement is named by the order, and how often it came before
  for (const auto& order : play.end.orders) {
    if (order.implied) continue;  // the rules' conclusions, not the learner's
    std::string path;
    for (const auto& name : order.key) path += "/" + percent_encoded(name);
    const int before = times[path]++;
    const nlohmann::json object = {
        {"objectType", "Activity"},
        {"id", a.part_iri + "/orders" + path},
        {"definition",
         {{"name", {{"en-US", text(order.text.empty() && !order.key.empty() ? order.key.back() : order.text)}}},
          {"type", "http://adlnet.gov/expapi/activities/cmi.interaction"}}}};
    const std::string event = "responded/orders" + path + (before ? "#" + std::to_string(before + 1) : "");
    all.push_back(statement(a, event, "responded", object, order.given_at));
  }
  if (play.end.score)
    all.push_back(completed(play, a));
  else if (play.ended())
    all.push_back(statement(a, "terminated", "terminated", a.part, play.end.ended_at));
  return all;
}

std::string xapi_value_lines(const Play& play, const std::string& base) {
  std::string lines;
  for (const auto& statement : value_statements(play, base))
    lines += statement.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return lines;
}

}  // namespace records
