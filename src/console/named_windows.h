// Named colours and pictures from the window files, the status line on the
// bottom screen row, and windows placed at the cursor or fitted to the screen.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/screen_layout.h"
#include "console/session.h"

namespace console {

struct Colour {
  int first = 0, second = 0, third = 0;
};

// The first colour fact of the name. The window files must define every
// name the program uses: a missing one ends the program with a report that
// names it.
Colour lookup_colour(Session& s, const std::string& name);

// Every named colour the program looks up, and what it colours: the
// window files must define each, and the checker tells authors so.
inline const std::map<std::string, std::string> colours_looked_up = {
    {"menu", "the menus"},
    {"menu_sub", "the menus of follow-up questions"},
    {"menu_mult", "the item menus"},
    {"warning", "the notices and the escape dialogue"},
    {"pointer", "the catalogue's pointer"},
    {"bottle", "the title picture and the score bottle"},
    {"title", "the title screen"},
    {"chart", "the chart folder and the catalogue's folders"},
    {"charttext", "the chart's text"},
    {"supmpt", "the status window of a part"},
    {"prof", "the review's picture"},
    {"fluid", "the fluid of the score bottle"},
    {"result", "the result pop-ups"},
    {"advice", "the advice pop-ups"},
};

// Paints every text, then every coloured field, of the named picture into
// the current window; what does not fit the window is skipped silently.
void paint_picture(Session& s, const std::string& name);
// The words of the named picture, for a screen reader: its texts that hold
// a letter or digit, top to bottom and left to right, with the drawing
// characters (box lines and blocks) taken out. Code page 437.
std::vector<std::string> picture_words(const kb::FactStore& facts, const std::string& name);

// Window 2 on screen row 24 showing the picture name + "_status"; the
// current window stays current. Status lines nest.
void open_status_line(Session& s, const std::string& name);
// The same with the picture of another name, in the colours of `name`.
void open_status_line(Session& s, const std::string& name, const std::string& picture);
void close_status_line(Session& s);

// A window below and right of the current window's cursor, moved to fit.
void open_window_at_cursor(Session& s, int number, int text_attr, int frame_attr, const std::string& title, int height,
                           int width);
// A window at (row, col), moved up or left when it would not fit.
void open_window_fitted(Session& s, int number, int text_attr, int frame_attr, const std::string& title, int row,
                        int col, int height, int width);

// An outer window with the "chart" picture and the case name, and an inner
// window inside it, which is current on return.
void open_case_folder(Session& s, int case_no, int outer_number, int inner_number, const Rect& outer,
                      const Rect& inner);

// The title of a catalogue entry; empty when the entry does not exist.
std::string case_title(const kb::FactStore& facts, int case_no);

}  // namespace console
