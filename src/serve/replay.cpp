#include "serve/replay.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

namespace serve {

namespace {

using nlohmann::json;

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The attempt names the program makes: a UUID's hex digits and dashes.
bool attempt_name(std::string_view attempt) {
  return !attempt.empty() && attempt.size() <= 64 && std::all_of(attempt.begin(), attempt.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
  });
}

// A marker's label as the player lists it.
std::string marker_label(const ProgramEvent& event, const json& fields) {
  const auto text = [&](const char* name) {
    const auto found = fields.find(name);
    return found != fields.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  if (event.kind == "order") return "Order: " + text("text");
  if (event.kind == "result") return "Result: " + text("text");
  if (event.kind == "score") {
    const auto score = fields.find("score");
    const std::string points = score != fields.end() && score->is_number_integer() ? score->dump() : "?";
    return "Score: " + points + " (" + text("rating") + ")";
  }
  if (event.kind == "critique") return "Discussion and critique";
  return {};
}

}  // namespace

std::filesystem::path replay_directory(const std::filesystem::path& learner_directory) {
  return learner_directory / "replays";
}

std::filesystem::path replay_file(const std::filesystem::path& learner_directory, std::string_view attempt) {
  if (!attempt_name(attempt)) return {};
  return replay_directory(learner_directory) / (std::string(attempt) + ".cast");
}

std::size_t complete_utf8_length(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // A byte that can start no character is let through (it shows as U+FFFD).
    const std::size_t needs = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return needs > back ? n - back : n;
  }
  return n;
}

ReplayRecorder::ReplayRecorder(std::filesystem::path learner_directory, std::size_t budget, Clock clock)
    : directory_(std::move(learner_directory)), budget_(budget), clock_(std::move(clock)) {}

double ReplayRecorder::seconds() const { return std::chrono::duration<double>(clock_() - started_).count(); }

void ReplayRecorder::start(const std::string& attempt, const std::string& title) {
  close();
  const auto file = replay_file(directory_, attempt);
  if (file.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  file_.open(file, std::ios::binary | std::ios::trunc);
  if (!file_) return;
  attempt_ = attempt;
  started_ = clock_();
  written_ = 0;
  full_ = false;
  pending_.clear();
  write_line(dumped({{"version", 2},
                     {"width", 80},
                     {"height", 25},
                     {"timestamp", static_cast<std::int64_t>(std::time(nullptr))},
                     {"title", title},
                     {"env", {{"TERM", "xterm-256color"}}}}));
}

void ReplayRecorder::write_line(const std::string& line) {
  if (!file_ || full_) return;
  if (written_ + line.size() + 1 > budget_) {
    // Room is kept for this last marker: the budget is never passed by
    // more than one short line.
    full_ = true;
    file_ << dumped({seconds(), "m", "The replay stops here: its size budget is spent"}) << '\n';
    file_.flush();
    return;
  }
  file_ << line << '\n';
  written_ += line.size() + 1;
}

void ReplayRecorder::screen_output(std::string_view bytes) {
  if (!file_ || full_) return;
  pending_.append(bytes);
  const std::size_t complete = complete_utf8_length(pending_);
  if (complete == 0) return;
  write_line(dumped({seconds(), "o", pending_.substr(0, complete)}));
  pending_.erase(0, complete);
}

void ReplayRecorder::program_event(const ProgramEvent& event) {
  const json fields = json::parse(event.json, nullptr, false);
  if (!fields.is_object()) return;
  if (event.kind == "part_start") {
    const auto attempt = fields.value("attempt", std::string());
    std::string title = fields.value("title", std::string());
    if (const auto part = fields.value("part_text", std::string()); !part.empty()) title += ", " + part;
    start(attempt, title);
    return;
  }
  if (event.kind == "part_end") {
    close();
    return;
  }
  if (const std::string label = marker_label(event, fields); !label.empty()) {
    write_line(dumped({seconds(), "m", label}));
    file_.flush();  // a teacher may watch it soon after
  }
}

void ReplayRecorder::close() {
  if (file_.is_open()) {
    if (!pending_.empty() && !full_) write_line(dumped({seconds(), "o", pending_}));
    file_.close();
  }
  pending_.clear();
  attempt_.clear();
}

}  // namespace serve
