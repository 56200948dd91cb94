#include "console/failure_notice.h"

#include <algorithm>
#include <vector>

#include "console/named_windows.h"

namespace console {

namespace {

// Splits a text into lines of at most width characters, at blanks where
// it can.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.size(), start + width);
    if (end < text.size()) {
      const std::size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > start) end = blank;
    }
    lines.push_back(text.substr(start, end - start));
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return lines;
}

}  // namespace

void show_failure_notice(Session& s, const std::string& heading, const std::string& cause) {
  constexpr std::size_t widest = 60, most_cause_lines = 7;  // the box ends above the status line
  std::vector<std::string> lines{heading};
  auto cause_lines = wrap(cause, widest);
  cause_lines.resize(std::min(cause_lines.size(), most_cause_lines));
  lines.insert(lines.end(), cause_lines.begin(), cause_lines.end());
  lines.push_back("");
  lines.push_back("Press any key to go on.");
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());

  const int width = std::max(21, static_cast<int>(longest) + 4);
  const int height = static_cast<int>(lines.size()) + 4;
  const int attr = lookup_colour(s, "warning").first;
  s.con.make_window(notice_window, attr, attr, "", 10, (screen_cols - width) / 2, height, width);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s.con.set_cursor(static_cast<int>(i) + 1, 1);
    s.con.write_text(lines[i]);
  }
  if (s.observer) s.observer->notice_shown(s, lines);
  s.con.flush_keys();
  s.con.read_key();
  s.con.remove_window();
}

}  // namespace console
