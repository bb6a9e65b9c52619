#include "console/render.h"

#include <algorithm>

#include "console/cp437.h"

namespace console {
namespace {

// Unchanged cells shorter than this between two changes are written again
// rather than jumped over: a cursor move costs about as much.
constexpr int kJoinGap = 4;

void move_to(std::string& out, Drawn& drawn, int row, int col) {
  if (drawn.cursor_row == row && drawn.cursor_col == col) return;
  out += "\x1b[";
  if (row != 1 || col != 1) {
    out += std::to_string(row);
    if (col != 1) {
      out += ';';
      out += std::to_string(col);
    }
  }
  out += 'H';
  drawn.cursor_row = row;
  drawn.cursor_col = col;
}

void put_cell(std::string& out, unsigned char byte, bool utf8) {
  if (utf8) {
    out += cp437_glyph_utf8(byte);
  } else if (byte == 0) {
    out += ' ';
  } else if (byte < 32 || byte == 127) {
    out += '?';  // a raw control code would act on the terminal, not show
  } else {
    out += char(byte);
  }
}

void draw_row(std::string& out, Drawn& drawn, const Screen& now, int r, int width, bool utf8) {
  const auto& want = now.cells[r];
  auto& have = drawn.cells[r];
  int c = 0;
  while (c < width) {
    if (want[c] == have[c]) {
      ++c;
      continue;
    }
    int last = c;
    for (int j = c + 1; j < width && j - last <= kJoinGap; ++j)
      if (want[j] != have[j]) last = j;
    move_to(out, drawn, r + 1, c + 1);
    for (int j = c; j <= last; ++j) {
      put_cell(out, want[j], utf8);
      have[j] = want[j];
    }
    // In the last column the terminal's own wrap state is unknown to us.
    if (last + 1 >= drawn.cols)
      drawn.cursor_row = drawn.cursor_col = 0;
    else
      drawn.cursor_col = last + 2;
    c = last + 1;
  }
}

}  // namespace

std::string render(Drawn& drawn, const Screen& now, const RenderSetup& setup) {
  std::string out;
  bool resized = drawn.rows != setup.rows || drawn.cols != setup.cols;
  if (!drawn.valid || resized || drawn.clears != now.clears) {
    // Clearing the whole terminal also wipes what lies beyond the grid.
    out += "\x1b[H\x1b[2J";
    drawn.cells = Screen::blank_grid();
    drawn.cursor_row = drawn.cursor_col = 1;
    drawn.rows = setup.rows;
    drawn.cols = setup.cols;
    drawn.clears = now.clears;
    drawn.valid = true;
  }
  int height = std::min(kRows, setup.rows);
  int width = std::min(kCols, setup.cols);
  for (int r = 0; r < height; ++r) draw_row(out, drawn, now, r, width, setup.utf8);

  move_to(out, drawn, std::min(now.row, height), std::min(now.col, width));
  if (now.cursor_visible != drawn.cursor_visible) {
    out += now.cursor_visible ? setup.show_cursor : setup.hide_cursor;
    drawn.cursor_visible = now.cursor_visible;
  }
  for (; drawn.bells != now.bells; ++drawn.bells) out += '\a';
  return out;
}

}  // namespace console
