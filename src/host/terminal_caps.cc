#include "host/terminal.h"

namespace host {

void fill_moves(TerminalCaps& caps, const std::function<std::string(int, int)>& move,
                const std::function<std::string(Direction, int)>& step) {
  caps.move_to.resize(kDrawnRows);
  for (int r = 1; r <= kDrawnRows; ++r)
    for (int c = 1; c <= kDrawnCols; ++c) caps.move_to[size_t(r - 1)][size_t(c - 1)] = move(r, c);
  for (int n = 1; n <= kDrawnCols; ++n) {
    caps.right_by[size_t(n)] = step(Direction::kRight, n);
    caps.left_by[size_t(n)] = step(Direction::kLeft, n);
  }
  for (int n = 1; n <= kDrawnRows; ++n) {
    caps.up_by[size_t(n)] = step(Direction::kUp, n);
    caps.down_by[size_t(n)] = step(Direction::kDown, n);
  }
}

TerminalCaps ansi_terminal_caps() {
  TerminalCaps caps;
  caps.clear = "\x1b[H\x1b[2J";
  caps.erase_line = "\x1b[K";
  caps.erase_below = "\x1b[J";
  caps.line_start = "\r";
  caps.left = "\b";
  caps.hide = "\x1b[?25l";
  caps.show = "\x1b[?25h";
  fill_moves(
      caps, [](int r, int c) { return "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H"; },
      [](Direction d, int n) { return "\x1b[" + std::to_string(n) + "ABCD"[int(d)]; });
  caps.move_to[0][0] = "\x1b[H";
  // `last_cell_scrolls` stays set: an ANSI terminal wraps at its last column.
  return caps;
}

}  // namespace host
