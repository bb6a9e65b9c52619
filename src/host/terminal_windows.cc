// The terminal on Windows. Until the console is driven as a screen, a run
// on the Windows console uses it as it uses redirected streams: the
// dialogue reads lines the console edits and prints its text as lines.
#include <windows.h>

#include "host/terminal.h"

namespace host {

std::unique_ptr<Terminal> Terminal::open() { return nullptr; }

std::unique_ptr<Terminal> Terminal::open_on(int fd) {
  std::unique_ptr<Terminal> terminal(new Terminal(fd, false));
  terminal->caps_ = read_terminal_caps(fd);
  return terminal;
}

Terminal::Terminal(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {}

Terminal::~Terminal() { restore(); }

void Terminal::arm_emergency_restore() {}
void Terminal::enter_raw_input() {}
void Terminal::write(std::string_view) {}
bool Terminal::in_foreground() const { return true; }
void Terminal::set_leave_text(const std::string& text) { leave_ = text; }
void Terminal::note_shape_set() { shape_changed_ = true; }
std::string Terminal::end_text() const { return leave_ + caps_.show; }
void Terminal::rearm_emergency_text() {}
TerminalSize Terminal::size() const { return {}; }

std::string Terminal::read_waiting(int, bool& eof) {
  eof = true;
  return "";
}

Wait Terminal::wait_input(int, int) { return Wait::kReady; }
void Terminal::discard_input(int) {}
void Terminal::restore() { restored_ = true; }
bool Terminal::take_redraw_request() { return false; }

TerminalCaps read_terminal_caps(int) { return ansi_terminal_caps(); }

}  // namespace host
