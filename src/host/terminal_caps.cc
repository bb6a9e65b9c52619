#include "host/terminal.h"

namespace host {

TerminalCaps ansi_terminal_caps() {
  TerminalCaps caps;
  caps.clear = "\x1b[H\x1b[2J";
  caps.erase_line = "\x1b[K";
  caps.erase_below = "\x1b[J";
  caps.line_start = "\r";
  caps.left = "\b";
  caps.hide = "\x1b[?25l";
  caps.show = "\x1b[?25h";
  caps.move_to.resize(kDrawnRows);
  for (int r = 1; r <= kDrawnRows; ++r)
    for (int c = 1; c <= kDrawnCols; ++c)
      caps.move_to[size_t(r - 1)][size_t(c - 1)] = "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H";
  caps.move_to[0][0] = "\x1b[H";
  for (int n = 1; n <= kDrawnCols; ++n) {
    caps.right_by[size_t(n)] = "\x1b[" + std::to_string(n) + "C";
    caps.left_by[size_t(n)] = "\x1b[" + std::to_string(n) + "D";
  }
  for (int n = 1; n <= kDrawnRows; ++n) {
    caps.up_by[size_t(n)] = "\x1b[" + std::to_string(n) + "A";
    caps.down_by[size_t(n)] = "\x1b[" + std::to_string(n) + "B";
  }
  return caps;
}

}  // namespace host
