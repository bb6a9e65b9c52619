#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

std::string row_text(const Screen& s, int row) {
  const auto& cells = s.cells[row - 1];
  std::string text(cells.begin(), cells.end());
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void write(Screen& s, std::string_view text) {
  if (needs_line_end(s.col, text.size())) line_end(s);
  for (unsigned char c : text) put_char(s, c);
}

struct Position {
  int row, col;
  bool pending;
};

struct ControlCase {
  const char* name;
  Position from;
  unsigned char code;
  Position to;
};

// Where each cursor-moving control character leaves the cursor.
const ControlCase kControls[] = {
    {"line_feed", {5, 10, false}, 10, {6, 1, false}},
    {"carriage_return", {5, 10, false}, 13, {6, 1, false}},
    {"line_end_from_pending_wrap", {5, 80, true}, 13, {6, 1, false}},
    {"home", {12, 40, false}, 11, {1, 1, false}},
    {"right", {3, 5, false}, 28, {3, 6, false}},
    {"right_past_80_wraps", {3, 80, false}, 28, {4, 1, false}},
    {"right_at_80_on_row_24_stays", {24, 80, false}, 28, {24, 80, false}},
    {"left", {3, 5, false}, 29, {3, 4, false}},
    {"left_from_column_1_goes_up", {3, 1, false}, 29, {2, 80, false}},
    {"left_on_row_1_column_1_stays", {1, 1, false}, 29, {1, 1, false}},
    {"left_from_pending_wrap_to_80", {3, 80, true}, 29, {3, 80, false}},
    {"up", {3, 5, false}, 30, {2, 5, false}},
    {"up_on_row_1_stays", {1, 5, false}, 30, {1, 5, false}},
    {"down", {3, 5, false}, 31, {4, 5, false}},
    {"down_on_row_24_stays", {24, 5, false}, 31, {24, 5, false}},
    {"bell_does_not_move", {3, 5, false}, 7, {3, 5, false}},
    {"tab_to_next_stop", {3, 2, false}, 9, {3, 9, false}},
    {"tab_on_a_stop_moves_a_whole_stop", {3, 9, false}, 9, {3, 17, false}},
    {"tab_from_last_stop_ends_pending", {3, 75, false}, 9, {3, 80, true}},
    {"glyph_8_advances", {3, 5, false}, 8, {3, 6, false}},
    {"glyph_0_advances", {3, 5, false}, 0, {3, 6, false}},
};

TEST(ControlCharacter, MovesCursor) {
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    Screen s;
    move_cursor(s, c.from.row, c.from.col);
    s.pending_wrap = c.from.pending;
    put_char(s, c.code);
    EXPECT_EQ(s.row, c.to.row);
    EXPECT_EQ(s.col, c.to.col);
    EXPECT_EQ(s.pending_wrap, c.to.pending);
  }
}

TEST(Screen, ControlCodesThatDrawAreWrittenAsCells) {
  Screen s;
  for (unsigned char c : std::string("\x01\x08\x1b\x00", 4)) put_char(s, c);
  EXPECT_EQ(s.cells[0][0], 1);
  EXPECT_EQ(s.cells[0][1], 8);
  EXPECT_EQ(s.cells[0][2], 27);
  EXPECT_EQ(s.cells[0][3], 0);
  EXPECT_EQ(s.col, 5);
}

TEST(Screen, TabBlanksTheCellsItPasses) {
  Screen s;
  write(s, "abcdefghij");
  move_cursor(s, 1, 2);
  put_char(s, 9);
  EXPECT_EQ(row_text(s, 1), "a       ij");
}

TEST(Screen, BellCountsAndWritesNoCell) {
  Screen s;
  put_char(s, 7);
  EXPECT_EQ(s.bells, 1u);
  EXPECT_EQ(row_text(s, 1), "");
}

TEST(Screen, FormFeedClears) {
  Screen s;
  write(s, "text");
  put_char(s, 12);
  EXPECT_EQ(row_text(s, 1), "");
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(s.clears, 1u);
}

TEST(Screen, EightyCharactersThenLineEndLeavesNoBlankRow) {
  Screen s;
  write(s, std::string(80, 'x'));
  EXPECT_TRUE(s.pending_wrap);
  EXPECT_EQ(s.col, 80);
  line_end(s);
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.col, 1);
}

TEST(Screen, PendingWrapMovesTheNextGlyphToTheNextRow) {
  Screen s;
  write(s, std::string(80, 'x') + "y");
  EXPECT_EQ(row_text(s, 2), "y");
  EXPECT_EQ(s.col, 2);
}

struct FitCase {
  int col;
  size_t length;
  bool line_end;
};

TEST(Screen, FitRule) {
  const FitCase cases[] = {
      {1, 300, false},  // from column 1 every text stands where it is
      {32, 64, true},   // 64 characters from column 32 do not fit
      {32, 49, false},  // ends exactly in column 80
      {32, 50, true},   // one more does not
      {80, 1, false},   // a single character fits in the last column
      {80, 2, true},    // two do not
      {2, 256, true},   // 256 and more never fit
      {48, 0, false},   // an empty text always fits
  };
  for (const FitCase& c : cases)
    EXPECT_EQ(needs_line_end(c.col, c.length), c.line_end) << "col " << c.col << " length " << c.length;
}

TEST(Screen, LineEndOnRow24ScrollsTextAreaOnly) {
  Screen s;
  s.cells[24].fill('Z');  // row 25
  for (int r = 1; r <= 24; ++r) {
    move_cursor(s, r, 1);
    write(s, "row" + std::to_string(r));
  }
  line_end(s);
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(row_text(s, 1), "row2");
  EXPECT_EQ(row_text(s, 23), "row24");
  EXPECT_EQ(row_text(s, 24), "");
  EXPECT_EQ(row_text(s, 25), std::string(80, 'Z'));
}

TEST(Screen, TextWrappingOffRow24Scrolls) {
  Screen s;
  move_cursor(s, 24, 79);
  write(s, "ab");  // fits: ends in column 80
  write(s, "c");
  EXPECT_EQ(row_text(s, 23).substr(78), "ab");
  EXPECT_EQ(row_text(s, 24), "c");
}

TEST(Screen, WritingOnRow25NeverTouchesIt) {
  Screen s;
  move_cursor(s, 25, 1);
  write(s, "abc");
  line_end(s);
  EXPECT_EQ(row_text(s, 25), "");
}

TEST(Screen, EraseSequenceBlanksThePreviousCell) {
  Screen s;
  write(s, "Prompt? AB");
  int col = s.col;
  for (unsigned char c : std::string("\x1d \x1d")) put_char(s, c);
  EXPECT_EQ(s.col, col - 1);
  EXPECT_EQ(row_text(s, 1), "Prompt? A");
}

TEST(Screen, ClearBlanksAllRowsAndHomesCursor) {
  Screen s;
  s.cells[24].fill('Z');
  write(s, "abc");
  clear(s);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(s, r), "");
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 1);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// Text put a run at a time leaves the screen as the same bytes put one by
// one: glyphs up to and across the last column, a wrap pending at the end,
// scrolling at row 24, control codes among the glyphs, and row 25.
TEST(Screen, TextPutInRunsIsTextPutByTheCharacter) {
  const std::string row_of_80(80, 'x');
  struct Case {
    const char* name;
    Position from;
    std::string text;
  };
  const Case cases[] = {
      {"a short line", {1, 1, false}, "Printing to LOG1.TXT..."},
      {"to the last column", {3, 71, false}, "0123456789"},
      {"across the last column", {3, 75, false}, "0123456789"},
      {"a whole row, then one more", {5, 1, false}, row_of_80 + "y"},
      {"from a pending wrap", {6, 80, true}, "abc"},
      {"scrolling at row 24", {24, 78, false}, "abcdef"},
      {"control codes among the glyphs",
       {2, 79, false},
       "ab\r\ncd\a\x1d"
       "e\x1c"
       "f\tg\x7f\xff"},
      {"on row 25", {25, 78, false}, "abcd"},
      // Runs are looked through eight bytes at a time: a code past the
      // first eight, among bytes of 80h and up, and 1Fh beside a blank.
      {"a code deep in a run of high bytes",
       {7, 1, false},
       "\xb0\xb1\xdb\xfe\x80\x9f\xff\xc4"
       "ABC\aDEFGHIJ \x1f"
       "KL\tM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen by_run, by_char;
    for (Screen* s : {&by_run, &by_char}) {
      for (int r = 1; r <= kRows; ++r) s->cells[size_t(r - 1)].fill(static_cast<unsigned char>('a' + r % 26));
      s->row = c.from.row;
      s->col = c.from.col;
      s->pending_wrap = c.from.pending;
    }
    put_text(by_run, c.text);
    for (unsigned char ch : c.text) put_char(by_char, ch);
    EXPECT_EQ(by_run.cells, by_char.cells);
    EXPECT_EQ(by_run.row, by_char.row);
    EXPECT_EQ(by_run.col, by_char.col);
    EXPECT_EQ(by_run.pending_wrap, by_char.pending_wrap);
    EXPECT_EQ(by_run.bells, by_char.bells);
  }
}

// Every row a change writes is among the rows changed since the renderer
// last took them, and every row holding text among the text rows: a frame
// compares no other row, and a clear blanks no other.
TEST(Screen, KeepsTheRowsChangedAndTheRowsWithText) {
  struct Case {
    const char* name;
    void (*change)(Screen&);
  };
  const Case cases[] = {
      {"a line", [](Screen& s) { write(s, "Printing to LOG1.TXT..."); }},
      {"a wrap onto the next row",
       [](Screen& s) {
         move_cursor(s, 9, 78);
         put_text(s, "abcdef");
       }},
      {"a tab",
       [](Screen& s) {
         move_cursor(s, 12, 3);
         put_char(s, kTab);
       }},
      {"a scroll of the text area",
       [](Screen& s) {
         move_cursor(s, 24, 1);
         line_end(s);
       }},
      {"a clear", [](Screen& s) { clear(s); }},
      {"text from row 25",
       [](Screen& s) {
         move_cursor(s, 25, 1);
         put_text(s, "x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    for (int r : {2, 9, 10, 23, 24}) {
      move_cursor(s, r, 5);
      put_text(s, "text on row " + std::to_string(r));
    }
    move_cursor(s, 1, 1);
    const Grid before = s.cells;
    s.changed_rows = 0;
    c.change(s);
    for (int r = 1; r <= kRows; ++r) {
      if (s.cells[size_t(r - 1)] != before[size_t(r - 1)]) {
        EXPECT_TRUE(s.changed_rows & row_bit(r)) << "row " << r;
      }
      if (!row_text(s, r).empty()) {
        EXPECT_TRUE(s.text_rows & row_bit(r)) << "row " << r;
      }
    }
  }
}

}  // namespace
}  // namespace console
