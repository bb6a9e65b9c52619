// The 80x25 text screen as a model: cells, cursor and the rules by which
// written characters move it. No terminal is involved here; the renderer
// draws this model, and redirected output keeps a column of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kTextRows = 24;  // rows 1 to 24 scroll; row 25 never does
inline constexpr unsigned char kBlank = ' ';

using Grid = std::array<std::array<unsigned char, kCols>, kRows>;

// A set of rows, row 1 the lowest bit.
using RowSet = uint32_t;
inline constexpr RowSet kAllRows = (RowSet(1) << kRows) - 1;
inline constexpr RowSet row_bit(int row) { return RowSet(1) << (row - 1); }

// The characters below 32 that act on the screen instead of drawing a
// glyph; every other one, 0 and 8 included, is drawn.
enum ControlCode : unsigned char {
  kBell = 7,
  kTab = 9,
  kLineFeed = 10,
  kHomeCursor = 11,
  kFormFeed = 12,  // clears the screen
  kCarriageReturn = 13,
  kCursorRight = 28,
  kCursorLeft = 29,
  kCursorUp = 30,
  kCursorDown = 31,
};

struct Screen {
  Grid cells = blank_grid();
  int row = 1;  // 1-based
  int col = 1;
  // A character was just written in column 80: the cursor shows there, but
  // the next printable character goes to column 1 of the next row.
  bool pending_wrap = false;
  bool cursor_visible = false;
  // Counters the renderer compares with what it has drawn.
  uint32_t bells = 0;
  uint32_t clears = 0;
  // Rows whose cells may have changed since the renderer last took this
  // set, which spares a frame comparing the others; and rows that may hold
  // anything but blanks, which are all a clear has to blank and changes.
  // The functions below keep both; code that writes cells itself must add
  // its rows to both.
  RowSet changed_rows = kAllRows;
  RowSet text_rows = kAllRows;

  static Grid blank_grid();
};

void clear(Screen& screen);
// Whether the screen looks as a clear leaves it.
bool is_blank(const Screen& screen);
// Writes one character with the effect its code has on the screen.
void put_char(Screen& screen, unsigned char c);
// Puts `text` as put_char would, a run of glyphs (no control code among
// them) at a time.
void put_text(Screen& screen, std::string_view text);
// Column 1 of the next row, scrolling rows 1 to 24 when on row 24.
void line_end(Screen& screen);
// Moves the cursor; the caller has checked the range.
void move_cursor(Screen& screen, int row, int col);

// The fit rule: whether a text of `length` characters must start on a new
// row, with the cursor in column `col`. A text that ends exactly in column 80
// fits; from column 1 every text is written where it stands.
bool needs_line_end(int col, size_t length);

}  // namespace console
