#include "serve/program_events.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace serve {

namespace {

constexpr char escape = '\x1b', bell = '\a';
constexpr std::string_view prefix = "]7700;";
constexpr std::size_t longest_kind = 32;

bool kind_char(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace

void ProgramEventFilter::take(std::string_view bytes, std::string& screen, std::vector<PlacedEvent>& events) {
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    switch (state_) {
      case State::text: {
        // The plain run up to the next escape goes on whole.
        const std::size_t next = bytes.find(escape, i);
        const std::size_t end = next == std::string_view::npos ? bytes.size() : next;
        screen.append(bytes.substr(i, end - i));
        i = end;
        if (i < bytes.size()) {
          held_.assign(1, escape);
          state_ = State::escape;
          ++i;
        }
        continue;
      }
      case State::escape:
      case State::prefix:
        if (c == prefix[held_.size() - 1]) {
          held_ += c;
          ++i;
          if (held_.size() == prefix.size() + 1) {
            held_.clear();
            body_.clear();
            state_ = State::body;
          } else {
            state_ = State::prefix;
          }
        } else {
          // Another sequence: it goes to the terminal as it came; this
          // byte is looked at again, as it may start one itself.
          screen += held_;
          held_.clear();
          state_ = State::text;
        }
        continue;
      case State::body:
        if (c == bell) {
          finish(screen.size(), events);
          state_ = State::text;
        } else if (c == escape) {
          state_ = State::body_escape;
        } else if (body_.size() + prefix.size() + 2 >= most_sequence_bytes) {
          body_.clear();
          state_ = State::dropping;
        } else {
          body_ += c;
        }
        ++i;
        continue;
      case State::dropping:
        if (c == bell) state_ = State::text;
        if (c == escape) state_ = State::dropping_escape;
        ++i;
        continue;
      case State::body_escape:
      case State::dropping_escape:
        if (c == '\\') {
          if (state_ == State::body_escape) finish(screen.size(), events);
          state_ = State::text;
          ++i;
        } else {
          // An escape inside ends the sequence unfinished, as a terminal
          // takes it, and starts a new one.
          body_.clear();
          held_.assign(1, escape);
          state_ = State::escape;
        }
        continue;
    }
  }
}

void ProgramEventFilter::finish(std::size_t at, std::vector<PlacedEvent>& events) {
  const std::string body = std::move(body_);
  body_.clear();
  const auto semicolon = body.find(';');
  if (semicolon == std::string::npos || semicolon == 0 || semicolon > longest_kind) return;
  const std::string_view kind(body.data(), semicolon);
  if (!std::all_of(kind.begin(), kind.end(), kind_char)) return;
  const std::string_view text = std::string_view(body).substr(semicolon + 1);
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return;
  events.push_back({at, {std::string(kind), std::string(text)}});
}

}  // namespace serve
