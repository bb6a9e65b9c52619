// A terminal that does what its description says: the bytes a frame sends
// are read back by the strings of a TerminalCaps (its moves, clears and
// erases, with the wrap of its margins) onto a grid of cells, the way a
// terminal of that type would show them. A byte sequence that none of the
// strings names is no frame of ours and is reported.
//
// Tests compare what two series of frames leave on it, without a real
// terminal; the tmux tests show the same on one.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal.h"

namespace testing_support {

class CapsTerminal {
 public:
  // A terminal of `rows` x `cols` showing `fill` in every cell, the cursor
  // at the start of its bottom row, as a shell leaves it. Copies share what
  // they learned of the capabilities and are cheap.
  CapsTerminal(const host::TerminalCaps& caps, int rows, int cols, std::string_view fill = " ");

  void feed(std::string_view bytes);

  // Row `r` (1-based), one glyph per cell, trailing blanks dropped.
  std::string row(int r) const;
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return visible_; }
  // Rows pushed off the top by line ends and wraps at the bottom.
  int scrolled() const { return scrolled_; }
  // The sequences met that no capability names, with what came before.
  const std::string& unknown() const { return unknown_; }

  // The rows, the cursor and whether it shows, for a failure message.
  std::string describe() const;
  // The same screen: every cell, the cursor and its visibility.
  bool operator==(const CapsTerminal& other) const {
    return cells_ == other.cells_ && row_ == other.row_ && col_ == other.col_ && visible_ == other.visible_;
  }

 private:
  enum class Op { kClear, kEraseLine, kEraseBelow, kMoveTo, kUp, kDown, kRight, kLeft, kLineStart, kShow, kHide };
  struct Action {
    Op op;
    int a = 0;
    int b = 0;
  };
  struct Sequences {
    std::map<std::string, Action> actions;
    size_t longest = 0;
    void learn(const std::string& text, Action action);
  };
  void apply(const Action& action);
  void glyph(std::string text);
  void line_feed();
  std::string& cell(int r, int c) { return cells_[size_t(r - 1)][size_t(c - 1)]; }

  std::shared_ptr<const Sequences> sequences_;
  // A glyph in the last column wraps at once; else the wrap waits for the
  // next glyph, as on terminals with "xenl" (and those without margins
  // never meet a glyph there that the wrap would move).
  bool wraps_at_once_;
  int rows_;
  int cols_;
  std::vector<std::vector<std::string>> cells_;
  int row_;
  int col_ = 1;
  bool wrap_pending_ = false;
  bool visible_ = true;
  int scrolled_ = 0;
  std::string unknown_;
};

// The capabilities of terminal type `term` from the terminfo entries
// installed (as the program reads them), or ANSI for a type without one.
host::TerminalCaps caps_of_type(const std::string& term);

}  // namespace testing_support
