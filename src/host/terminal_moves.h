// The cursor moves of a terminal: its cursor addressing and its relative
// steps, kept in their terminfo form and put together with their parameters
// only when a frame first needs one. A dialogue's frames go to a few dozen
// of the 2,000 places; working all of them out at the start would cost more
// than everything else the start does.
//
// Pure code: terminfo's parameter language is read here, without a
// terminal or the terminfo library.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The largest part of a terminal the program draws on: its 25 by 80 screen.
inline constexpr int kDrawnRows = 25;
inline constexpr int kDrawnCols = 80;

// In the order of the ANSI moves CSI A to D.
enum class Direction { kUp, kDown, kRight, kLeft };

// `text` without the delays ("$<5>") that terminfo strings hold for the
// library to pad with: written out they would show, and terminals that need
// padding at all are long gone.
std::string without_delays(std::string_view text);

// `cap`, a terminfo string with parameters (`%i%p1%d` and the rest of the
// language), put together with parameters `p1` and `p2` as the terminfo
// library does it, without its delays.
std::string expand_parameters(std::string_view cap, int p1, int p2 = 0);

class TerminalMoves {
 public:
  // No cursor addressing.
  TerminalMoves() = default;
  // `address` takes the row and the column, 0-based, as terminfo's "cup"
  // does; `home`, when not empty, is a shorter way to the top left; each of
  // `steps` takes a count, in the order of Direction, and may be empty.
  TerminalMoves(std::string address, std::string home, std::array<std::string, 4> steps);

  bool addressable() const { return !address_.empty(); }
  // The move to `row` and `col` of the drawn area, 1-based.
  const std::string& to(int row, int col) const;
  // The move by `n` cells, 1 to 80 across and 1 to 25 up or down; empty
  // where the terminal has none.
  const std::string& by(Direction direction, int n) const;

 private:
  std::string address_;
  std::string home_;
  std::array<std::string, 4> steps_;
  // Each move once it has been asked for; a row's strings are made when
  // the first of them is.
  mutable std::array<std::vector<std::string>, kDrawnRows> to_;
  mutable std::bitset<size_t(kDrawnRows) * kDrawnCols> to_known_;
  mutable std::array<std::vector<std::string>, 4> by_;
  mutable std::bitset<4 * size_t(kDrawnCols + 1)> by_known_;
};

}  // namespace host
