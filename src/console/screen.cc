#include "console/screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace console {
namespace {

void scroll_text_area(Screen& screen) {
  for (int r = 0; r + 1 < kTextRows; ++r) screen.cells[r] = screen.cells[r + 1];
  screen.cells[kTextRows - 1].fill(kBlank);
  // A row of the text area changes where it or the row below it held text;
  // each takes the text of the row below.
  constexpr RowSet kTextArea = row_bit(kTextRows + 1) - 1;
  RowSet text = screen.text_rows;
  screen.changed_rows |= (text | text >> 1) & kTextArea;
  screen.text_rows = (text >> 1 & (kTextArea >> 1)) | (text & ~kTextArea);
}

void next_row(Screen& screen) {
  if (screen.row >= kTextRows) {
    // Row 25 is outside the text area: from there, too, the text area
    // scrolls, so nothing is ever written on row 25.
    scroll_text_area(screen);
    screen.row = kTextRows;
  } else {
    ++screen.row;
  }
}

void put_glyph(Screen& screen, unsigned char c) {
  if (screen.pending_wrap) {
    next_row(screen);
    screen.col = 1;
    screen.pending_wrap = false;
  }
  if (screen.row > kTextRows) screen.row = kTextRows;
  screen.cells[screen.row - 1][screen.col - 1] = c;
  screen.changed_rows |= row_bit(screen.row);
  screen.text_rows |= row_bit(screen.row);
  if (screen.col == kCols)
    screen.pending_wrap = true;
  else
    ++screen.col;
}

void put_tab(Screen& screen) {
  do {
    put_glyph(screen, kBlank);
  } while (!screen.pending_wrap && (screen.col - 1) % 8 != 0);
}

void cursor_right(Screen& screen) {
  if (screen.col < kCols && !screen.pending_wrap) {
    ++screen.col;
  } else if (screen.row < kTextRows) {
    ++screen.row;
    screen.col = 1;
    screen.pending_wrap = false;
  }
}

void cursor_left(Screen& screen) {
  if (screen.pending_wrap) {
    screen.pending_wrap = false;  // back onto column 80 itself
  } else if (screen.col > 1) {
    --screen.col;
  } else if (screen.row > 1) {
    --screen.row;
    screen.col = kCols;
  }
}

// The length of the run of glyphs at the start of `text`: up to its first
// code below 32. Eight bytes are looked at a time, as most text has none.
size_t glyph_run(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = kOnes * 0x80;
  // A byte below 20h borrows into its high bit, which a byte of 80h or
  // more has set already.
  auto has_code = [&](size_t at) {
    uint64_t eight = 0;
    std::memcpy(&eight, text.data() + at, sizeof eight);
    return ((eight - kOnes * 0x20) & ~eight & kHighBits) != 0;
  };
  size_t n = 0;
  while (n + 8 <= text.size() && !has_code(n)) n += 8;
  // The last few bytes as the last eight, when the text has eight.
  if (n < text.size() && n + 8 > text.size() && text.size() >= 8 && !has_code(text.size() - 8)) return text.size();
  while (n < text.size() && static_cast<unsigned char>(text[n]) >= 0x20) ++n;
  return n;
}

}  // namespace

Grid Screen::blank_grid() {
  Grid grid;
  for (auto& row : grid) row.fill(kBlank);
  return grid;
}

void clear(Screen& screen) {
  // Every other row is blank already.
  for (RowSet rows = screen.text_rows; rows != 0; rows &= rows - 1)
    screen.cells[size_t(std::countr_zero(rows))].fill(kBlank);
  screen.changed_rows |= screen.text_rows;
  screen.text_rows = 0;
  screen.row = 1;
  screen.col = 1;
  screen.pending_wrap = false;
  ++screen.clears;
}

bool is_blank(const Screen& screen) {
  static const Grid kBlankGrid = Screen::blank_grid();
  return screen.row == 1 && screen.col == 1 && !screen.pending_wrap && screen.cells == kBlankGrid;
}

void line_end(Screen& screen) {
  // From the pending-wrap state this is the one row the wrap would have
  // taken, so an 80-character line leaves no blank row behind it.
  next_row(screen);
  screen.col = 1;
  screen.pending_wrap = false;
}

void move_cursor(Screen& screen, int row, int col) {
  screen.row = row;
  screen.col = col;
  screen.pending_wrap = false;
}

void put_char(Screen& screen, unsigned char c) {
  switch (c) {
    case kBell: ++screen.bells; break;
    case kTab: put_tab(screen); break;
    case kLineFeed:
    case kCarriageReturn: line_end(screen); break;
    case kHomeCursor: move_cursor(screen, 1, 1); break;
    case kFormFeed: clear(screen); break;
    case kCursorRight: cursor_right(screen); break;
    case kCursorLeft: cursor_left(screen); break;
    case kCursorUp:
      if (screen.row > 1) move_cursor(screen, screen.row - 1, screen.col);
      break;
    case kCursorDown:
      if (screen.row < kTextRows) move_cursor(screen, screen.row + 1, screen.col);
      break;
    default:
      put_glyph(screen, c);  // 0, 8 and the other codes draw as glyphs
      break;
  }
}

void put_text(Screen& screen, std::string_view text) {
  while (!text.empty()) {
    // Codes below 32 may move or ring; every other byte is a glyph.
    size_t glyphs = glyph_run(text);
    std::string_view run = text.substr(0, glyphs);
    while (!run.empty()) {
      put_glyph(screen, static_cast<unsigned char>(run[0]));
      // The rest of the row at once, up to its last cell, which put_glyph
      // takes with its wrap.
      size_t room = size_t(kCols - screen.col);
      size_t n = std::min(run.size() - 1, screen.pending_wrap ? 0 : room);
      std::memcpy(&screen.cells[size_t(screen.row - 1)][size_t(screen.col - 1)], run.data() + 1, n);
      screen.col += int(n);
      run.remove_prefix(1 + n);
    }
    text.remove_prefix(glyphs);
    if (!text.empty()) {
      put_char(screen, static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
    }
  }
}

bool needs_line_end(int col, size_t length) {
  int room = kCols - col + 1;
  return col != 1 && length > size_t(room > 0 ? room : 0);
}

}  // namespace console
