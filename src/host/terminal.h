// The user's terminal: the controlling terminal of the process, found also
// when standard output is redirected. Holds the modes found at start and
// puts them back at every end, including ends forced by a signal.
//
// This layer only moves bytes and modes. What to draw is decided above it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/terminal_input.h"
#include "host/terminal_moves.h"

namespace host {

// How to drive the terminal, read from its description: the renderer needs
// no terminfo of its own.
struct TerminalCaps {
  bool addressable = true;  // false: no cursor addressing, text goes out as lines
  std::string clear;        // the whole screen, cursor to the top left
  std::string erase_line;   // from the cursor to the end of its line
  std::string erase_below;  // from the cursor to the end of the screen
  std::string line_start;
  std::string left;  // one column left, nothing erased
  std::string hide;
  std::string show;
  std::string underline;    // empty when the terminal cannot set a shape
  std::string reset_shape;  // undoes `underline`
  // A character written in the last cell of the bottom row scrolls the
  // screen (automatic margins that wrap at once): that cell stays unused.
  bool last_cell_scrolls = true;
  // Absolute and relative moves, each made when first asked for.
  TerminalMoves moves;
};

// The sequences of an ANSI terminal, which most terminals understand.
TerminalCaps ansi_terminal_caps();

struct TerminalSize {
  int rows = 25;
  int cols = 80;
};

// What a wait for input ended with.
enum class Wait { kReady, kTimeout, kInterrupted };

class Terminal {
 public:
  // The controlling terminal, or nullptr when there is none. Hides the
  // cursor at once.
  static std::unique_ptr<Terminal> open();
  // The same on a terminal the caller has open already (a pseudo-terminal
  // in tests); the descriptor stays the caller's.
  static std::unique_ptr<Terminal> open_on(int fd);
  ~Terminal();

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const TerminalCaps& caps() const { return caps_; }
  bool utf8() const { return utf8_; }
  TerminalSize size() const;
  // The byte the terminal sends for its erase key (usually 127).
  unsigned char erase_byte() const { return erase_; }

  // Raw input from now on to the end: no echo, no line buffering, no signal
  // keys, no CR translation; and output as written, with no CR added. Only
  // a run that reads keys asks for it, so a run that reads none leaves the
  // terminal's modes alone.
  void enter_raw_input();

  // Writes all of `bytes`. A terminal that went away is not an error: there
  // is nobody left to show anything to. Nothing is written from the
  // background while the terminal stops background output (TOSTOP).
  void write(std::string_view bytes);
  // Whether the run is the terminal's foreground job.
  bool in_foreground() const;
  // What every end writes first, also an end forced by a signal: the move
  // below the text the run showed.
  void set_leave_text(const std::string& text);
  // Called once the cursor shape has been changed: from now on every end
  // also puts the user's own shape back.
  void note_shape_set();

  // Reads all the input waiting on `fd`, without waiting: bytes, nothing,
  // or the end of the input (the terminal hung up). With `waiting` set, a
  // wait has just said that input is there, and it is read at once.
  InputRead read_input(int fd, bool waiting);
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
  // What an end writes before the modes go back.
  std::string end_text() const;
  void rearm_emergency_text();

  int fd_;
  bool owns_fd_;
  bool utf8_ = false;
  bool raw_ = false;
  bool stops_background_ = false;
  bool restored_ = false;
  bool shape_changed_ = false;
  unsigned char erase_ = 127;
  TerminalCaps caps_;
  std::string leave_;
};

// Reads the capabilities of the terminal on `fd` from its terminfo entry.
// A type without an entry is taken as ANSI; without TERM, or with an entry
// that cannot address the cursor (TERM=dumb), `addressable` is false.
TerminalCaps read_terminal_caps(int fd);

}  // namespace host
