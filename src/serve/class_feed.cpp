#include "serve/class_feed.h"

#include <boost/asio/post.hpp>
#include <chrono>
#include <nlohmann/json.hpp>

#include "records/time_text.h"

namespace serve {

namespace {

using nlohmann::json;

// Learners' names and case titles may hold any bytes: what is not UTF-8
// becomes U+FFFD, and the message stays one line.
std::string one_line(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string text_field(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A little before now: the part's record was begun before its event came.
std::string a_minute_ago() {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return records::utc_time_text(now - 60);
}

}  // namespace

class ClassFeed::Listener final : public OutputListener {
 public:
  Listener(ClassFeed& feed, std::string learner) : feed_(feed), learner_(std::move(learner)) {}
  void screen_output(std::string_view) override {}
  void program_event(const ProgramEvent& event) override { feed_.heard(learner_, event); }

 private:
  ClassFeed& feed_;
  std::string learner_;
};

std::shared_ptr<OutputListener> ClassFeed::session_started(const std::string& learner) {
  auto listener = std::make_shared<Listener>(*this, learner);
  listeners_[learner] = listener;
  places_[learner] = {};
  publish("joined", one_line({{"name", learner}}));
  return listener;
}

void ClassFeed::session_ended(const std::string& learner) {
  if (const auto found = places_.find(learner); found != places_.end()) {
    part_over(learner, found->second);
    places_.erase(found);
  }
  listeners_.erase(learner);
  publish("left", one_line({{"name", learner}}));
}

void ClassFeed::heard(const std::string& learner, const ProgramEvent& event) {
  if (event.kind != "part_start" && event.kind != "order" && event.kind != "score" && event.kind != "part_end") return;
  Place& place = places_[learner];
  const json fields = json::parse(event.json, nullptr, false);
  if (!fields.is_object()) return;
  if (event.kind == "part_start") {
    part_over(learner, place);
    place = {text_field(fields, "attempt"), text_field(fields, "title"), a_minute_ago(), true};
    if (const std::string part = text_field(fields, "part_text"); !part.empty()) place.where += ", " + part;
    publish("playing", one_line({{"name", learner}, {"where", place.where}}));
    tell(learner, place);
  } else if (event.kind == "order") {
    tell(learner, place);
  } else if (event.kind == "score") {
    json message = {{"name", learner}, {"where", place.where}, {"rating", text_field(fields, "rating")}};
    if (fields.contains("score") && fields["score"].is_number_integer()) message["score"] = fields["score"];
    publish("score", one_line(message));
    tell(learner, place);
  } else {
    part_over(learner, place);
    publish("part_end", one_line({{"name", learner}}));
  }
}

void ClassFeed::part_over(const std::string& learner, Place& place) {
  if (!place.in_part) return;
  tell(learner, place);
  place.in_part = false;
  place.where.clear();
}

void ClassFeed::tell(const std::string& learner, const Place& place) {
  if (part_news_ && place.in_part && !place.attempt.empty()) part_news_({learner, place.attempt, place.started_after});
}

bool ClassFeed::add(const std::weak_ptr<FeedStream>& stream) {
  if (streams() >= most_streams) return false;
  streams_.push_back(stream);
  return true;
}

std::size_t ClassFeed::streams() {
  std::erase_if(streams_, [](const std::weak_ptr<FeedStream>& weak) {
    const auto stream = weak.lock();
    return !stream || !stream->open();
  });
  return streams_.size();
}

std::map<std::string, std::string> ClassFeed::places() const {
  std::map<std::string, std::string> where;
  for (const auto& [learner, place] : places_)
    if (place.in_part && !place.where.empty()) where[learner] = place.where;
  return where;
}

void ClassFeed::publish(const std::string& kind, const std::string& json) {
  if (streams_.empty()) return;
  // After the session's handler: the program's output first, the teachers' pages next.
  boost::asio::post(io_, [this, message = "event: " + kind + "\ndata: " + json + "\n\n"] {
    for (const auto& weak : streams_)
      if (const auto stream = weak.lock(); stream && stream->open()) stream->send(message);
  });
}

}  // namespace serve
