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
  caps.moves =
      TerminalMoves("\x1b[%i%p1%d;%p2%dH", "\x1b[H", {"\x1b[%p1%dA", "\x1b[%p1%dB", "\x1b[%p1%dC", "\x1b[%p1%dD"});
  // `last_cell_scrolls` stays set: an ANSI terminal wraps at its last column.
  return caps;
}

}  // namespace host
