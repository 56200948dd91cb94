#include "console/utilities.h"

#include <algorithm>

namespace console {

namespace {
double seconds_of(const TimeOfDay& t) {
  return ((t.hours * 60.0 + t.minutes) * 60.0 + t.seconds) + t.hundredths / 100.0;
}
// The longest sleep between two clock readings, in hundredths.
constexpr int wait_step = 5;
}  // namespace

void wait_seconds(Session& s, double seconds) {
  const double start = seconds_of(s.con.get_time());
  const double end = start + seconds;
  for (;;) {
    const double now = seconds_of(s.con.get_time());
    if (now > end || now < start) return;
    const int remaining = static_cast<int>((end - now) * 100.0) + 1;
    s.con.idle(std::min(wait_step, remaining));
  }
}

bool sound_effects_on(const kb::FactStore& facts) {
  return facts.any_fact<kb::sound_effects>([](const kb::sound_effects& f) { return f.state == "on"; });
}

void sound_effect(Session& s, int duration, int frequency) {
  if (sound_effects_on(s.facts)) s.con.sound(duration, frequency);
}

std::string display_text(const kb::FactStore& facts, const kb::Name& name) {
  const kb::means* meaning = facts.first_means(name);
  return meaning ? meaning->text.str() : name.str();
}

std::vector<std::string> display_texts(const kb::FactStore& facts, const kb::NameList& names) {
  std::vector<std::string> texts;
  texts.reserve(names.size());
  for (const auto& name : names) texts.push_back(display_text(facts, name));
  return texts;
}

int longest_text(const std::vector<std::string>& texts, int start) {
  int longest = start;
  for (const auto& text : texts) longest = std::max(longest, static_cast<int>(text.size()));
  return longest;
}

void write_lines(Console& con, int row, int length, const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) con.write_field(row + static_cast<int>(i), 1, length, texts[i]);
}

std::optional<kb::Name> nth_item(const kb::NameList& list, int n) {
  if (n == 0) return kb::Name("finished");
  if (n >= 1 && n <= static_cast<int>(list.size())) return list[n - 1];
  return std::nullopt;
}

kb::NameList append_lists(const kb::NameList& a, const kb::NameList& b) {
  kb::NameList joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

void close_windows_to_base(Console& con) {
  // A status line whose menu was removed first is not current any more;
  // nothing above the base window may stay behind.
  while (con.current_window() != base_window) con.remove_window();
  con.remove_windows_above_base();
}

}  // namespace console
