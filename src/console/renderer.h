// Turns screen cells into the bytes that bring a terminal up to date: only
// the cells that look different are sent, with short cursor moves and
// colour changes only where the attribute changes. Pure logic: the caller
// writes the bytes and keeps the pen between frames.
#pragma once

#include <string>

#include "console/platform.h"

namespace console {

// What the terminal is known to hold besides its cells: the cursor and the
// colours it writes with. -1 where unknown (at the start, or after anything
// else wrote to the terminal); the column also after writing the last
// column, where terminals differ.
struct TerminalPen {
  int row = -1;
  int col = -1;
  int attr = -1;  // PC attribute whose SGR colours are set
};

struct RenderOptions {
  // Erasing (ECH) fills with the current background colour, as in xterm,
  // VTE, the Linux console, rxvt and tmux; GNU screen leaves it off.
  bool erase_fills_background = true;
};

// The bytes that change a terminal showing `previous` into one showing
// `next` at its top left. With no previous frame the whole terminal is
// cleared first (so whatever lies beyond the 25 x 80 cells is blank too).
// The terminal's output processing must be off: a line feed only moves
// down. Updates `pen`.
std::string render_frame(const ScreenCells* previous, const ScreenCells& next, TerminalPen& pen,
                         const RenderOptions& options = {});

// SGR colour parameters of a PC attribute ("37;40", "5;97;44"): the PC
// colour order mapped onto ANSI, colours 8-15 bright, bit 7 blink.
std::string sgr_parameters(int attr);

}  // namespace console
