// Kept apart because <term.h> defines many short lower-case macros.
#include <stdlib.h>

#include <curses.h>
#include <term.h>

#include "host/terminal.h"

namespace host {
namespace {

const char* raw_cap(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // terminfo's own answer for a name that is no string capability.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

std::string string_cap(const char* name) {
  const char* value = raw_cap(name);
  return value ? without_delays(value) : std::string();
}

// A capability that takes parameters, in its terminfo form: they are put in
// when the cursor first goes where it leads.
std::string parameter_cap(const char* name) {
  const char* value = raw_cap(name);
  return value ? std::string(value) : std::string();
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
  std::string cup = parameter_cap("cup");
  caps.addressable = !cup.empty();
  if (caps.addressable) {
    caps.moves =
        TerminalMoves(cup, string_cap("home"),
                      {parameter_cap("cuu"), parameter_cap("cud"), parameter_cap("cuf"), parameter_cap("cub")});
    caps.clear = string_cap("clear");
    caps.erase_line = string_cap("el");
    caps.erase_below = string_cap("ed");
    caps.line_start = string_cap("cr");
    caps.left = string_cap("cub1");
    // Without "xenl" the cursor wraps as soon as the last column is written.
    caps.last_cell_scrolls = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
    caps.hide = string_cap("civis");
    caps.show = string_cap("cnorm");
    if (std::string set_shape = parameter_cap("Ss"); !set_shape.empty()) {
      caps.underline = expand_parameters(set_shape, 4);  // 4: steady underline
      // 0 asks for the user's own default shape, which is what was there.
      caps.reset_shape = "\x1b[0 q";
    }
  }
  // Everything needed is copied out; the entry itself is not kept.
  del_curterm(cur_term);
  return caps;
}

}  // namespace host
