// The user's terminal: the controlling terminal of the process, found also
// when standard output is redirected. Holds the modes found at start and
// puts them back at every end, including ends forced by a signal.
//
// This layer only moves bytes and modes. What to draw is decided above it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace host {

// Escape strings for the cursor, read from the terminal's description.
struct CursorCaps {
  std::string hide;
  std::string show;
  std::string underline;    // empty when the terminal cannot set a shape
  std::string reset_shape;  // undoes `underline`
};

struct TerminalSize {
  int rows = 25;
  int cols = 80;
};

// What a wait for input ended with.
enum class Wait { kReady, kTimeout, kInterrupted };

class Terminal {
 public:
  // The controlling terminal, or nullptr when there is none or it cannot
  // show anything (TERM=dumb). Hides the cursor at once.
  static std::unique_ptr<Terminal> open();
  // The same on a terminal the caller has open already (a pseudo-terminal
  // in tests); the descriptor stays the caller's.
  static std::unique_ptr<Terminal> open_on(int fd);
  ~Terminal();

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const CursorCaps& caps() const { return caps_; }
  bool utf8() const { return utf8_; }
  TerminalSize size() const;
  // The byte the terminal sends for its erase key (usually 127).
  unsigned char erase_byte() const { return erase_; }

  // Raw input for the whole run: no echo, no line buffering, no signal keys,
  // no CR translation.
  void enter_raw_input();

  // Writes all of `bytes`. A terminal that went away is not an error: there
  // is nobody left to show anything to.
  void write(std::string_view bytes);
  // Called once the cursor shape has been changed: from now on every end
  // also puts the user's own shape back.
  void note_shape_set();

  // Reads whatever input is waiting on `fd`, without waiting. Returns the
  // bytes read; empty when none. Sets `eof` when the input has ended.
  std::string read_waiting(int fd, bool& eof);
  // Waits in the kernel until `fd` has input, `timeout_ms` passes (-1:
  // forever) or a signal arrives.
  static Wait wait_input(int fd, int timeout_ms);
  // Throws away input that has not been read yet.
  void discard_input(int fd);

  // Takes back every mode this object set. Safe to call more than once.
  void restore();

  // Signals that asked for a redraw since the last call (a resize, or a
  // continue after a stop). Clears the flag.
  static bool take_redraw_request();

 private:
  Terminal(int fd, bool owns_fd);
  void arm_emergency_restore();

  int fd_;
  bool owns_fd_;
  bool utf8_ = false;
  bool raw_ = false;
  bool restored_ = false;
  bool shape_changed_ = false;
  unsigned char erase_ = 127;
  CursorCaps caps_;
};

// Reads the cursor strings of the terminal on `fd` from its terminfo entry,
// with ANSI defaults where the entry is missing. False for TERM=dumb.
bool read_cursor_caps(int fd, CursorCaps& caps);

}  // namespace host
