// Kept apart because <term.h> defines many short lower-case macros.
#include <stdlib.h>
#include <string.h>

#include <curses.h>
#include <term.h>

#include "host/terminal.h"

namespace host {
namespace {

std::string string_cap(const char* name, const char* fallback) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return fallback;
  return value;
}

}  // namespace

bool read_cursor_caps(int fd, CursorCaps& caps) {
  const char* term = getenv("TERM");
  if (term == nullptr || *term == '\0' || strcmp(term, "dumb") == 0) return false;
  int err = 0;
  bool known = setupterm(nullptr, fd, &err) == OK;
  if (!known) {
    // An unknown entry still gets the sequences every ANSI terminal knows.
    caps.hide = "\x1b[?25l";
    caps.show = "\x1b[?25h";
    return true;
  }
  caps.hide = string_cap("civis", "");
  caps.show = string_cap("cnorm", "");
  std::string set_shape = string_cap("Ss", "");
  if (!set_shape.empty()) {
    char* underline = tiparm(set_shape.c_str(), 4);  // 4: steady underline
    if (underline) caps.underline = underline;
    // 0 asks for the user's own default shape, which is what was there.
    caps.reset_shape = "\x1b[0 q";
  }
  // Everything needed is copied out; the entry itself is not kept.
  del_curterm(cur_term);
  return true;
}

}  // namespace host
