#include "serve/replay_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "records/percent_encoding.h"
#include "serve/replay.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

using nlohmann::json;

struct Marker {
  double at = 0;
  std::string label;
};

struct ReplayHead {
  std::string title;
  std::vector<Marker> markers;
};

std::optional<ReplayHead> read_head(const std::string& text) {
  ReplayHead head;
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const json line = json::parse(text.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (first) {
      if (!line.is_object() || line.value("version", 0) != 2) return std::nullopt;
      head.title = line.value("title", std::string());
      first = false;
    } else if (line.is_array() && line.size() == 3 && line[0].is_number() && line[1] == "m" && line[2].is_string()) {
      head.markers.push_back({line[0].get<double>(), line[2].get<std::string>()});
    }
  }
  if (first) return std::nullopt;
  return head;
}

// Rounded up to the microsecond: a seek there shows all the output before
// the marker.
std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", std::ceil(seconds * 1e6) / 1e6);
  return text;
}

std::string clock_text(double seconds) {
  const int whole = static_cast<int>(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::optional<std::string> read_replay(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > most_replay_file_bytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> replay_page(const std::filesystem::path& file, const std::string& cast_url,
                                       const std::string& back_url, const std::string& back_text) {
  const auto text = read_replay(file);
  if (!text) return std::nullopt;
  const auto head = read_head(*text);
  if (!head) return std::nullopt;
  std::string body =
      "<link rel=\"stylesheet\" href=\"/assets/asciinema-player.css\"><main class=\"replay\"><p><a href=\"" +
      html_escaped(back_url) + "\">" + html_escaped(back_text) + "</a></p><h1>Replay: " + html_escaped(head->title) +
      "</h1>";
  body += "<div id=\"player\" tabindex=\"0\" aria-label=\"The learner's screen, replayed\" data-src=\"" +
          html_escaped(cast_url) + "\"></div><p id=\"shown\" aria-live=\"polite\"></p>";
  body += "<nav aria-label=\"What the program did\"><h2>Go to</h2><ol class=\"markers\">";
  for (const Marker& marker : head->markers)
    body += "<li><button type=\"button\" data-at=\"" + seconds_text(marker.at) + "\">" + clock_text(marker.at) + " " +
            html_escaped(marker.label) + "</button></li>";
  // The player before the page's own script, which is deferred.
  body += "</ol></nav></main><script src=\"/assets/asciinema-player.js\"></script>";
  return html_page("wardround: replay", body, "/assets/replay.js");
}

std::string replay_list_page(const std::filesystem::path& learner_directory, const std::string& player_url) {
  struct Entry {
    std::filesystem::file_time_type written;
    std::string attempt, title;
  };
  std::vector<Entry> entries;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(replay_directory(learner_directory), error)) {
    std::error_code ignored;
    if (file.path().extension() != ".cast" || !file.is_regular_file(ignored)) continue;
    const std::string attempt = file.path().stem().string();
    if (replay_file(learner_directory, attempt).empty()) continue;
    const auto text = read_replay(file.path());
    const auto head = text ? read_head(*text) : std::nullopt;
    if (head) entries.push_back({file.last_write_time(ignored), attempt, head->title});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.written > b.written; });
  std::string body = "<main class=\"box\"><h1>Your replays</h1>";
  if (entries.empty()) body += "<p id=\"none\">No replays yet: each part you play is kept here.</p>";
  body += "<ul>";
  for (const Entry& entry : entries)
    body += "<li><a href=\"" + player_url + records::percent_encoded(entry.attempt) + "\">" +
            html_escaped(entry.title) + "</a></li>";
  body += "</ul><p><a href=\"/\">Back to the cases</a></p></main>";
  return html_page("wardround: your replays", body);
}

}  // namespace serve
