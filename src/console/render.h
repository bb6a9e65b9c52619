// Turns the screen model into the bytes that bring a terminal from what it
// last showed to what the model holds now: only the cells that changed, the
// cursor and its visibility, in one string. Knows escape sequences and
// nothing of how text is laid out.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"

namespace console {

struct RenderSetup {
  int rows = kRows;  // the terminal's size; the grid is drawn top-left and clipped
  int cols = kCols;
  bool utf8 = true;  // glyphs as UTF-8, else as the raw bytes
  std::string hide_cursor;
  std::string show_cursor;  // includes the underline shape where there is one
};

// What the terminal shows, as far as the renderer knows.
struct Drawn {
  bool valid = false;  // false: unknown, redraw everything
  Grid cells = Screen::blank_grid();
  int cursor_row = 0;  // the terminal's own cursor; 0 when unknown
  int cursor_col = 0;
  bool cursor_visible = false;
  int rows = 0;
  int cols = 0;
  uint32_t bells = 0;
  uint32_t clears = 0;
};

// The bytes to write, and `drawn` updated to what they show.
std::string render(Drawn& drawn, const Screen& now, const RenderSetup& setup);

}  // namespace console
