#include "eval/score_display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "caserun/text_store.h"
#include "console/named_windows.h"
#include "console/utilities.h"

namespace eval {

namespace {

constexpr std::uint8_t full_block = 219;
constexpr int segment_width = 3;
constexpr int tone_duration = 5;
// Counts up to 160 fill the bottle and the rows above it, up to the top
// row of the review window; above that there is nowhere to draw.
constexpr int highest_drawn_count = 160;

struct Rating {
  int at_least;
  const char* word;
  std::uint8_t at_col5, at_col2;
};
// Tested in order; the first that holds wins.
constexpr Rating ratings[] = {
    {90, "excellent", ')', '@'},
    {80, "good", '|', 254},
    {70, "fair", '(', 249},
};
constexpr Rating poor{0, "poor", 'Q', '\\'};

void write_counter(console::Console& con, int count) {
  con.set_cursor(8, 16);
  con.write_text("Your score is " + std::to_string(count) + "   ");  // blanks erase a longer number
}

void draw_count(console::Session& s, int i) {
  const Segment seg = segment_of(i);
  s.con.write_field(seg.row, seg.col, segment_width, std::string(segment_width, static_cast<char>(full_block)));
  s.con.set_field_attr(seg.row, seg.col, segment_width, console::lookup_colour(s, "fluid").first);
  console::sound_effect(s, tone_duration, fill_frequency(i));
}

}  // namespace

Segment segment_of(int i) { return Segment{7 - (i - 1) / 20, 6 + 3 * (((i - 1) / 10) % 2)}; }

int fill_frequency(int i) {
  // Counts past the top of the drawing sound no tone; capping them keeps
  // the result well inside int for any count.
  const int capped = std::min(i, highest_drawn_count);
  return base::real_to_int(400.0 * std::exp(capped / 50.0));
}

bool show_score(console::Session& s) {
  s.con.clear_window();
  console::paint_picture(s, "bottle");
  const auto total = s.facts.first_fact<kb::total_score>();
  if (!total) return false;
  return fill_bottle(s, 1, total->points);
}

bool fill_bottle(console::Session& s, int i, int score) {
  for (; i <= score; ++i) {
    // Above the window's top row only the counter goes on, without a tone.
    if (i <= highest_drawn_count) draw_count(s, i);
    write_counter(s.con, i);
    s.con.set_cursor(0, 0);
  }

  const int variant = s.con.random_int(3);
  s.con.select_window(console::part_status_window);
  const std::string rating = rate_score(s, score);
  s.con.select_window(console::review_window);
  // Read in place: only its first line is shown, before anything changes the store.
  const caserun::TextLines comment = caserun::text_lines(s.facts, {"score", rating, std::to_string(variant)});
  if (comment.empty()) return false;

  write_counter(s.con, score);
  s.con.set_cursor(9, 16);
  s.con.write_text(comment.front());
  s.con.set_cursor(10, 16);
  s.con.write_text("Now press any key to receive");
  s.con.set_cursor(11, 16);
  s.con.write_text("a discussion and critique...");
  s.con.set_cursor(0, 0);
  if (s.observer) s.observer->score_shown(s);
  s.con.flush_keys();
  s.con.read_key();
  s.con.remove_window();
  return true;
}

namespace {

const Rating& rating_for(int score) {
  for (const Rating& r : ratings)
    if (score >= r.at_least) return r;
  return poor;
}

}  // namespace

std::string rating_of(int score) { return rating_for(score).word; }

std::string rate_score(console::Session& s, int score) {
  const Rating* rating = &rating_for(score);
  s.con.put_char_at(1, 5, rating->at_col5);
  s.con.put_char_at(1, 2, rating->at_col2);
  return rating->word;
}

}  // namespace eval
