// Kept apart because <term.h> defines many short lower-case macros.
#include <stdlib.h>
#include <string.h>

#include <curses.h>
#include <term.h>

#include "host/terminal.h"

namespace host {
namespace {

// Delays such as "$<5>" are for tputs to pad with; written out they would
// show. Terminals that need padding at all are long gone.
std::string without_padding(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

const char* raw_cap(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // terminfo's own answer for a name that is no string capability.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

std::string string_cap(const char* name) {
  const char* value = raw_cap(name);
  return value ? without_padding(value) : std::string();
}

std::string with_parameters(const char* cap, long p1, long p2 = 0) {
  if (!cap) return "";
  const char* text = tiparm(cap, p1, p2);
  return text ? without_padding(text) : std::string();
}

}  // namespace

TerminalCaps read_terminal_caps(int fd) {
  const char* term = getenv("TERM");
  if (term == nullptr || *term == '\0') {
    TerminalCaps text_only;
    text_only.addressable = false;
    return text_only;
  }
  int err = 0;
  if (setupterm(nullptr, fd, &err) != OK) return ansi_terminal_caps();

  TerminalCaps caps;
  const char* cup = raw_cap("cup");
  caps.addressable = cup != nullptr;
  if (caps.addressable) {
    const char* steps[] = {raw_cap("cuu"), raw_cap("cud"), raw_cap("cuf"), raw_cap("cub")};
    fill_moves(
        caps, [cup](int r, int c) { return with_parameters(cup, r - 1, c - 1); },
        [&steps](Direction d, int n) { return with_parameters(steps[int(d)], n); });
    // The top left has a shorter way there on most terminals.
    std::string home = string_cap("home");
    if (!home.empty() && home.size() < caps.move_to[0][0].size()) caps.move_to[0][0] = home;
    caps.clear = string_cap("clear");
    caps.erase_line = string_cap("el");
    caps.erase_below = string_cap("ed");
    caps.line_start = string_cap("cr");
    caps.left = string_cap("cub1");
    // Without "xenl" the cursor wraps as soon as the last column is written.
    caps.last_cell_scrolls = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
    caps.hide = string_cap("civis");
    caps.show = string_cap("cnorm");
    if (const char* set_shape = raw_cap("Ss")) {
      caps.underline = with_parameters(set_shape, 4);  // 4: steady underline
      // 0 asks for the user's own default shape, which is what was there.
      caps.reset_shape = "\x1b[0 q";
    }
  }
  // Everything needed is copied out; the entry itself is not kept.
  del_curterm(cur_term);
  return caps;
}

}  // namespace host
