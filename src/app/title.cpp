#include "app/title.h"

#include <string>

#include "console/named_windows.h"
#include "console/utilities.h"

namespace app {

namespace {
// Keys do nothing meanwhile: a screen reader is told why, and for how long.
void pause(console::Session& s, const std::string& picture, int seconds) {
  if (s.observer) s.observer->pause_shown(s, console::picture_words(s.facts, picture), seconds);
  console::wait_seconds(s, seconds);
}
}  // namespace

void show_title(console::Session& s) {
  s.con.make_window(console::title_picture_window, console::lookup_colour(s, "bottle").first, 0, "",
                    console::title_picture_rect);
  console::paint_picture(s, "bottle");
  s.con.make_window(console::title_text_window, console::lookup_colour(s, "title").first, 0, "",
                    console::title_text_rect);
  console::paint_picture(s, "title");
  pause(s, "title", 6);
  s.con.clear_window();
  console::paint_picture(s, "author");
  pause(s, "author", 10);
  s.con.remove_window();
  s.con.remove_window();
  if (s.observer) s.observer->pause_ended(s);
}

}  // namespace app
