#include "records/xapi.h"

#include <algorithm>
#include <charconv>

#include "base/numbers.h"
#include "records/attempt_name.h"
#include "records/class_report.h"
#include "records/json_text.h"
#include "records/percent_encoding.h"
#include "records/time_text.h"

namespace records {

using namespace std::string_view_literals;  // literals appended without a strlen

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

namespace {

constexpr std::string_view verbs = "http://adlnet.gov/expapi/verbs/";

// Statements are named in a name space of the base IRI's own.
std::string space_of(const std::string& base) { return name_based_uuid(url_name_space, base).value_or(url_name_space); }

// {"definition":{"name":{"en-US":NAME},"type":TYPE},"id":ID,"objectType":"Activity"}, the ID's text
// already escaped.
void append_activity(std::string& out, std::string_view name, std::string_view type, std::string_view escaped_id,
                     std::string_view id_suffix = {}) {
  out += R"({"definition":{"name":{"en-US":)"sv;
  append_json_string(out, name);
  out += R"(},"type":")"sv;
  out += type;
  out += R"("},"id":")"sv;
  out += escaped_id;
  out += id_suffix;
  out += R"(","objectType":"Activity"})"sv;
}

}  // namespace

XapiWriter::XapiWriter(std::string base)
    : base_(std::move(base)),
      space_(uuid_bytes(space_of(base_)).value_or(std::array<std::uint8_t, 16>{})),
      space_text_(space_of(base_)),
      uuids_(space_) {}

void XapiWriter::append_statement(std::string_view event, std::string_view verb, const std::string& object,
                                  const std::string& timestamp, const std::string* result, std::string& out) {
  append_head(event, out);
  out += R"(","object":)"sv;
  out += object;
  if (result) {
    out += R"(,"result":)"sv;
    out += *result;
  }
  append_tail(timestamp, verb, out);
}

void XapiWriter::append_head(std::string_view event, std::string& out) {
  out += head_;
  name_.resize(registration_.size() + 1);  // the registration and "/"
  name_ += event;
  if (!uuids_.append(name_, out)) append_json_escaped(out, registration_);
}

void XapiWriter::append_tail(std::string_view timestamp, std::string_view verb, std::string& out) {
  if (!timestamp.empty()) {
    out += R"(,"timestamp":)"sv;
    append_json_string(out, timestamp);
  }
  out += R"(,"verb":{"display":{"en-US":")"sv;
  out += verb;
  out += R"("},"id":")"sv;
  out += verbs;
  out += verb;
  out += "\"}}\n"sv;
}

void XapiWriter::append_statements(const Play& play, std::string& out) {
  // Records from before attempts had names are named by their row.
  if (!play.attempt.empty() && uuid_bytes(play.attempt)) {
    registration_ = play.attempt;
  } else {
    registration_.clear();
    if (!uuids_.append("record/" + std::to_string(play.id), registration_)) registration_ = space_text_;
  }
  name_.assign(registration_);
  name_ += '/';
  // A part of a named set is an activity of that set; records of no set
  // keep the IRIs they always had.
  const std::string set_iri = play.case_set.empty() ? "" : base_ + "/sets/" + percent_encoded(play.case_set);
  const std::string iri = (set_iri.empty() ? base_ : set_iri) + "/cases/" + std::to_string(play.start.case_no) +
                          "/parts/" + std::to_string(play.start.part_no);
  part_iri_.clear();
  append_json_escaped(part_iri_, iri);

  // {"actor":...,"context":...,"id":" : the same in every statement.
  head_.assign(R"({"actor":{"account":{"homePage":)");
  append_json_string(head_, base_);
  head_ += R"(,"name":)"sv;
  append_json_string(head_, play.start.learner);
  head_ += R"(},"name":)"sv;
  append_json_string(head_, play.start.learner);
  head_ += R"(,"objectType":"Agent"},"context":{)"sv;
  if (!set_iri.empty()) {
    head_ += R"("contextActivities":{"grouping":[)"sv;
    std::string escaped_set_iri;
    append_json_escaped(escaped_set_iri, set_iri);
    append_activity(head_, play.case_set, "http://adlnet.gov/expapi/activities/course", escaped_set_iri);
    head_ += "]},"sv;
  }
  head_ += R"("platform":"wardround","registration":)"sv;
  append_json_string(head_, registration_);
  head_ += R"(},"id":")"sv;

  part_.clear();
  append_activity(part_, play_title(play.start), "http://adlnet.gov/expapi/activities/simulation", part_iri_);

  append_statement("initialized", "initialized", part_, play.start.started_at, nullptr, out);
  // Each order's statement is named by the order itself (and, when the
  // learner gave the same order again, how many times before): known as
  // it is given, whatever comes before it in the list later.
  // Its object: {"definition":{"name":{"en-US":NAME},"type":...},"id":PART/orders/KEY,...}, the part's
  // share of its id written once.
  order_id_.assign(R"(},"type":"http://adlnet.gov/expapi/activities/cmi.interaction"},"id":")");
  order_id_ += part_iri_;
  std::size_t given = 0;
  for (const auto& order : play.end.orders) {
    if (order.implied) continue;  // the rules' conclusions, not the learner's
    // The paths given so far keep their room from one attempt to the next.
    if (given == given_paths_.size()) given_paths_.emplace_back();
    std::string& path = given_paths_[given];
    path.assign("/orders"sv);
    for (const auto& name : order.key) {
      path += '/';
      append_percent_encoded(path, name);
    }
    const auto before =
        std::count(given_paths_.begin(), given_paths_.begin() + static_cast<std::ptrdiff_t>(given), path);
    ++given;
    event_.assign("responded"sv);
    event_ += path;
    if (before > 0) {
      event_ += '#';
      char digits[24];
      event_.append(digits, std::to_chars(digits, digits + sizeof digits, before + 1).ptr);
    }
    append_head(event_, out);
    out += R"(","object":{"definition":{"name":{"en-US":)"sv;
    append_json_string(out, order.text.empty() && !order.key.empty() ? order.key.back() : order.text);
    out += order_id_;
    out += path;
    out += R"(","objectType":"Activity"})"sv;
    append_tail(order.given_at, "responded", out);
  }
  if (play.end.score) {
    // Older records may hold a total below 0; the score given is never
    // below 0. Above 100 the range widens to hold it, as the statement's
    // rules require.
    const int raw = base::given_score(*play.end.score);
    result_.assign(R"({"completion":true,)");
    if (const auto duration = iso_duration(play.start.started_at, play.end.ended_at)) {
      result_ += R"("duration":)"sv;
      append_json_string(result_, *duration);
      result_ += ',';
    }
    result_ += R"("score":{"max":)"sv;
    append_json_number(result_, static_cast<long long>(std::max(100, raw)));
    result_ += R"(,"min":)"sv;
    append_json_number(result_, 0LL);
    result_ += R"(,"raw":)"sv;
    append_json_number(result_, static_cast<long long>(raw));
    result_ += R"(,"scaled":)"sv;
    append_json_number(result_, std::min(raw / 100.0, 1.0));
    result_ += R"(},"success":)"sv;
    result_ += play.end.rating != "poor" && !play.end.rating.empty() ? "true}" : "false}";
    append_statement("completed", "completed", part_, play.end.ended_at, &result_, out);
  } else if (play.ended()) {
    append_statement("terminated", "terminated", part_, play.end.ended_at, nullptr, out);
  }
}

std::vector<nlohmann::json> xapi_statements(const Play& play, const std::string& base) {
  std::string lines;
  XapiWriter(base).append_statements(play, lines);
  std::vector<nlohmann::json> statements;
  for (std::size_t from = 0; from < lines.size();) {
    const std::size_t end = lines.find('\n', from);
    statements.push_back(nlohmann::json::parse(lines.substr(from, end - from)));
    from = end + 1;
  }
  return statements;
}

}  // namespace records
