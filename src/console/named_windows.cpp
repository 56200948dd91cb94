#include "console/named_windows.h"

#include <algorithm>
#include <utility>

#include "base/fatal_error.h"

namespace console {

Colour lookup_colour(Session& s, const std::string& name) {
  const auto fact = s.facts.first_fact<kb::color>([&](const kb::color& c) { return c.name == name; });
  if (!fact) throw base::FatalError(base::err_colour, "the window files define no colour named \"" + name + "\"");
  return Colour{fact->first, fact->second, fact->third};
}

void paint_picture(Session& s, const std::string& name) {
  // A text or field that does not fit the window is skipped without a word:
  // the same picture is painted into windows of different sizes.
  for (const auto& text : s.facts.all<kb::window_text>()) {
    if (text.name != name) continue;
    try {
      s.con.write_field(text.row, text.col, static_cast<int>(text.text.size()), text.text);
    } catch (const base::FatalError&) {
    }
  }
  for (const auto& field : s.facts.all<kb::window_color>()) {
    if (field.name != name) continue;
    try {
      s.con.set_field_attr(field.row, field.col, field.length, field.attribute);
    } catch (const base::FatalError&) {
    }
  }
}

std::vector<std::string> picture_words(const kb::FactStore& facts, const std::string& name) {
  std::vector<const kb::window_text*> texts;
  for (const auto& text : facts.all<kb::window_text>())
    if (text.name == name) texts.push_back(&text);
  std::stable_sort(texts.begin(), texts.end(), [](const kb::window_text* a, const kb::window_text* b) {
    return std::pair(a->row, a->col) < std::pair(b->row, b->col);
  });
  std::vector<std::string> words;
  for (const kb::window_text* text : texts) {
    std::string line;
    bool has_word = false;
    for (const char c : text->text.view()) {
      const auto code = static_cast<unsigned char>(c);
      const bool drawing = code < 0x20 || (code >= 0xB0 && code <= 0xDF) || code == 0xFE;
      if (drawing || c == ' ') {
        if (!line.empty() && line.back() != ' ') line += ' ';
        continue;
      }
      has_word = has_word || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (has_word) words.push_back(std::move(line));
  }
  return words;
}

void open_status_line(Session& s, const std::string& name) { open_status_line(s, name, name + "_status"); }

void open_status_line(Session& s, const std::string& name, const std::string& picture) {
  const Colour colour = lookup_colour(s, name);
  const int caller = s.con.current_window();
  s.con.make_window(status_line_window, colour.first, 0, "", status_line_rect);
  paint_picture(s, picture);
  s.con.select_window(caller);
}

void close_status_line(Session& s) {
  const int caller = s.con.current_window();
  s.con.select_window(status_line_window);
  s.con.remove_window();
  s.con.select_window(caller);
}

void open_window_at_cursor(Session& s, int number, int text_attr, int frame_attr, const std::string& title, int height,
                           int width) {
  const WindowInfo info = s.con.window_info();
  const auto [cursor_row, cursor_col] = s.con.get_cursor();
  open_window_fitted(s, number, text_attr, frame_attr, title, info.row + cursor_row + 1, info.col + cursor_col + 2,
                     height, width);
}

void open_window_fitted(Session& s, int number, int text_attr, int frame_attr, const std::string& title, int row,
                        int col, int height, int width) {
  if (row + height >= 25) row = 24 - height;
  if (col + width >= 81) col = 80 - width;
  s.con.make_window(number, text_attr, frame_attr, title, row, col, height, width);
}

std::string case_title(const kb::FactStore& facts, int case_no) {
  const auto entry = facts.first_fact<kb::case_avail>([&](const kb::case_avail& c) { return c.number == case_no; });
  return entry ? entry->title.str() : std::string();
}

void open_case_folder(Session& s, int case_no, int outer_number, int inner_number, const Rect& outer,
                      const Rect& inner) {
  const std::string name = case_title(s.facts, case_no);
  const Colour chart = lookup_colour(s, "chart");
  s.con.make_window(outer_number, chart.first, 0, "", outer);
  paint_picture(s, "chart");
  s.con.set_text_attr(chart.second);
  s.con.set_cursor(1, 3);
  s.con.write_text(name);
  const Colour text = lookup_colour(s, "charttext");
  s.con.make_window(inner_number, text.first, 0, "", inner);
}

}  // namespace console
