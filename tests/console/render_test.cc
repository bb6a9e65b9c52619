#include "console/render.h"

#include <gtest/gtest.h>

namespace console {
namespace {

void write(Screen& s, std::string_view text) {
  for (unsigned char c : text) put_char(s, c);
}

// An ANSI terminal of 80x25 whose cursor strings are easy to spot.
RenderSetup plain_setup() {
  RenderSetup setup;
  setup.caps = host::ansi_terminal_caps();
  setup.caps.hide = "<hide>";
  setup.caps.show = "<show>";
  return setup;
}

// A screen drawn once, with the cursor shown as the dialogue shows it, so
// the next render shows only what changes.
struct Settled {
  Screen screen;
  Drawn drawn;
  RenderSetup setup = plain_setup();

  Settled() {
    clear(screen);
    screen.cursor_visible = true;
    render(drawn, screen, setup);
  }
  std::string next() { return render(drawn, screen, setup); }
};

TEST(Render, FirstFrameClearsTheTerminalAndDrawsTheText) {
  Settled t;
  write(t.screen, "AB");
  EXPECT_EQ(t.next(), "AB");
  Drawn fresh;
  EXPECT_EQ(render(fresh, t.screen, t.setup), "\x1b[H\x1b[2JAB<show>");
}

TEST(Render, NothingChangedWritesNothing) {
  Settled t;
  write(t.screen, "text");
  t.next();
  EXPECT_EQ(t.next(), "");
}

// Golden frames for the cheapest way from one screen to the next.
struct FrameCase {
  const char* name;
  void (*before)(Screen&);  // drawn first
  void (*after)(Screen&);   // then this frame is rendered
  const char* bytes;
};

const FrameCase kFrames[] = {
    {"an echoed key is one byte", [](Screen& s) { move_cursor(s, 1, 47); }, [](Screen& s) { write(s, "Y"); }, "Y"},
    {"the erase of a field is BS SP BS", [](Screen& s) { write(s, "Prompt? AB"); },
     [](Screen& s) { write(s, "\x1d \x1d"); }, "\b \b"},
    {"down two rows and back to column 1", [](Screen& s) { move_cursor(s, 1, 48); },
     [](Screen& s) {
       move_cursor(s, 3, 1);
       write(s, "Q");
     },
     "\x1b[2B\rQ"},
    {"nearby changes rewrite the cells between, far ones move", [](Screen&) {},
     [](Screen& s) {
       s.cells[4][10] = 'a';
       s.cells[4][14] = 'b';
       s.cells[4][30] = 'c';
     },
     "\x1b[5;11Ha   b\x1b[15Cc\x1b[H"},
    {"a cleared screen with new text over the old is drawn as changes", [](Screen& s) { write(s, "old"); },
     [](Screen& s) {
       clear(s);
       write(s, "new");
     },
     "\rnew"},
    {"a line end is erased with one sequence",
     [](Screen& s) {
       write(s, "Path of CALLER's log #2? C:\\BBS\\NODE2\\CALLERS.LOG");
       move_cursor(s, 2, 1);
       write(s, "more");
     },
     [](Screen& s) {
       for (int c = 3; c < kCols; ++c) s.cells[0][c] = kBlank;
       move_cursor(s, 2, 5);
     },
     // Up, left, erase, down, and over the "e" of "more" to column 5.
     "\x1b[1A\b\x1b[K\x1b[1Be"},
    {"the rest of the screen is erased with one sequence",
     [](Screen& s) {
       move_cursor(s, 3, 1);
       write(s, "Do you wish to: Add, Edit a record, List records or Quit? A");
       move_cursor(s, 5, 1);
       write(s, "Path of CALLER's log #2? C:\\LOG2");
     },
     [](Screen& s) {
       clear(s);
       move_cursor(s, 3, 1);
       write(s, "Do you wish to: Add, Edit a record, List records or Quit? ");
     },
     // The question ends in a blank that is shown already: erased from the
     // answer on, where the cursor is to stand.
     "\x1b[3;59H\x1b[J"},
    {"text below a prompt goes with one erase after it",
     [](Screen& s) {
       move_cursor(s, 2, 1);
       write(s, std::string(70, 'x'));
       move_cursor(s, 3, 1);
       write(s, std::string(70, 'y'));
       move_cursor(s, 1, 1);
       write(s, "Prompt? ");
     },
     [](Screen& s) {
       for (int r : {1, 2}) s.cells[size_t(r)].fill(kBlank);
     },
     "\b\x1b[J "},
    {"clearing wins over erasing text all over the screen",
     [](Screen& s) {
       for (int r = 1; r <= 23; r += 2) {
         move_cursor(s, r, 1);
         write(s, std::string(70, 'x'));
       }
     },
     [](Screen& s) {
       clear(s);
       move_cursor(s, 24, 1);
       write(s, "y");
     },
     "\x1b[H\x1b[2J\x1b[23By"},
    {"a clear that wins rings only the new bell and keeps the cursor shown",
     [](Screen& s) {
       for (int r = 1; r <= 23; r += 2) {
         move_cursor(s, r, 1);
         write(s, std::string(70, 'x'));
       }
       write(s, "\a");
     },
     [](Screen& s) {
       clear(s);
       move_cursor(s, 24, 1);
       write(s, "y\a");
     },
     "\x1b[H\x1b[2J\x1b[23By\a"},
    {"the last column leaves the cursor unknown", [](Screen&) {},
     [](Screen& s) {
       move_cursor(s, 2, 80);
       write(s, "Z");
     },
     "\x1b[2;80HZ\x1b[2;80H"},
    {"bells follow the drawing", [](Screen&) {}, [](Screen& s) { write(s, "a\a\a"); }, "a\a\a"},
};

TEST(Render, CheapestWayToTheNextFrame) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.name);
    Settled t;
    c.before(t.screen);
    t.next();
    c.after(t.screen);
    EXPECT_EQ(t.next(), c.bytes);
  }
}

// The renderer of a run compares only the rows the screen says changed
// since its last frame; its frames are those of a comparison of every row,
// after each of these steps in turn, on a whole terminal and a small one.
TEST(Render, FramesOfTheRowsChangedAreFramesOfTheWholeScreen) {
  void (*const steps[])(Screen&) = {
      [](Screen& s) { write(s, "Printing to LOG9.TXT...\r\nSYSTEM REBOOT\r\n***"); },
      [](Screen& s) {
        clear(s);
        write(s, "Printing to LOG10.TXT...\r\nSYSTEM REBOOT\r\n***");
      },
      [](Screen& s) {
        clear(s);
        write(s, "Prompt? ");
        s.cursor_visible = true;
      },
      [](Screen& s) { write(s, "Y"); },
      [](Screen& s) { write(s, "\x1d \x1d"); },
      [](Screen& s) {
        move_cursor(s, 20, 1);
        for (int n = 0; n < 8; ++n) write(s, "line " + std::to_string(n) + "\r\n");
      },
      [](Screen& s) {
        clear(s);
        move_cursor(s, 3, 1);
        write(s, "Do you wish to: Add, Edit a record, List records or Quit? ");
      },
  };
  for (int rows : {25, 10}) {
    SCOPED_TRACE(rows);
    RenderSetup setup = plain_setup();
    setup.rows = rows;
    Renderer renderer;
    renderer.attach(setup.caps, rows, kCols);
    renderer.set_glyphs(setup.glyphs);
    Screen screen;
    Drawn whole;
    for (size_t i = 0; i < std::size(steps); ++i) {
      steps[i](screen);
      std::string expected = render(whole, screen, setup);
      EXPECT_EQ(renderer.frame(screen), expected) << "step " << i;
      EXPECT_EQ(screen.changed_rows, 0u);
    }
  }
}

TEST(Render, CursorVisibilityChangesOnce) {
  Settled t;
  t.screen.cursor_visible = false;
  EXPECT_EQ(t.next(), "<hide>");
  EXPECT_EQ(t.next(), "");
  t.screen.cursor_visible = true;
  EXPECT_EQ(t.next(), "<show>");
}

// A hidden cursor stays where the drawing left it, as a stamp run's frames
// leave it: a move would show nothing. The next frame starts from there,
// and a cursor shown again is moved to its place first.
TEST(Render, AHiddenCursorIsNotMoved) {
  Settled t;
  t.screen.cursor_visible = false;
  t.next();
  write(t.screen, "abc");
  move_cursor(t.screen, 5, 1);
  EXPECT_EQ(t.next(), "abc");
  write(t.screen, "d");
  EXPECT_EQ(t.next(), "\x1b[4B\rd");
  move_cursor(t.screen, 1, 1);
  t.screen.cursor_visible = true;
  EXPECT_EQ(t.next(), "\x1b[H<show>");
}

TEST(Render, GlyphsComeFromTheTable) {
  Settled t;
  write(t.screen, std::string("\x01\x82\xdb", 3));
  put_char(t.screen, 0);
  EXPECT_EQ(t.next(), "\u263A\u00E9\u2588 ");
  Settled latin1;
  latin1.setup.glyphs[0x82] = "\xe9";
  latin1.setup.glyphs[0x01] = "?";
  write(latin1.screen, std::string("\x01\x82", 2));
  EXPECT_EQ(latin1.next(), "?\xe9");
}

// A smaller terminal shows the part of the grid around the cursor.
TEST(Render, SmallTerminalFollowsTheCursor) {
  Settled t;
  t.setup.rows = 10;
  t.setup.cols = 20;
  t.next();
  move_cursor(t.screen, 12, 1);
  write(t.screen, "below");
  // Rows 3 to 12 are shown now, on a terminal cleared for the new view.
  EXPECT_EQ(t.next(), "\x1b[H\x1b[2J\x1b[9Bbelow");
  move_cursor(t.screen, 12, 30);
  write(t.screen, "far");
  // Columns 21 to 40 are shown now: the view moved on by half its width.
  EXPECT_EQ(t.next(), "\x1b[H\x1b[2J\x1b[10;10Hfar");
  move_cursor(t.screen, 1, 1);
  EXPECT_EQ(t.next(), "\x1b[H\x1b[2J");
}

TEST(Render, SmallTerminalTellsOnceWhatTheScreenNeeds) {
  Settled t;
  t.setup.size_notice = true;
  t.setup.rows = 20;
  t.setup.cols = 70;
  std::string first = t.next();
  EXPECT_EQ(first, "\x1b[H\x1b[2J\x1b[19B" + std::string(kSizeNotice.substr(0, 69)) + "\x1b[H");
  // It stays where it is while the view changes under it.
  write(t.screen, "x");
  EXPECT_EQ(t.next(), "x");
  // The notice takes the bottom row: row 20 of the grid is out of view.
  move_cursor(t.screen, 20, 1);
  write(t.screen, "z");
  std::string scrolled = t.next();
  EXPECT_EQ(scrolled, "\x1b[H\x1b[2J\x1b[18Bz\r\n" + std::string(kSizeNotice.substr(0, 69)) + "\x1b[1A\rz");
}

// The view depends on the cursor and the size alone: typing along a row
// moves it on by half its width at a time, Backspace back over the same
// steps, and the right edge of the grid stops it.
TEST(Render, TheViewIsAFunctionOfTheCursorAndTheSize) {
  struct Case {
    int cols;
    int cursor_col;
    int left;
  };
  const Case cases[] = {
      {40, 1, 1},    // at the left edge
      {40, 40, 1},   // in the last column of the first view
      {40, 41, 21},  // one past it: on by half the width
      {40, 47, 21},  // behind the first question at 40x10
      {40, 60, 21},  // the last column of that view
      {40, 61, 41},  // on by half the width again
      {40, 80, 41},  // the grid's last column
      {39, 80, 42},  // an odd width: stopped by the grid's right edge
      {70, 71, 11},  // a step of 35 stopped by the edge
      {80, 80, 1},   // the whole width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " columns, cursor in column " + std::to_string(c.cursor_col));
    RenderSetup setup = plain_setup();
    setup.cols = c.cols;
    setup.rows = 10;
    Screen screen;
    move_cursor(screen, 12, c.cursor_col);
    View v = view_of(screen, setup);
    EXPECT_EQ(v.left, c.left);
    EXPECT_EQ(v.width, std::min(c.cols, kCols));
    EXPECT_EQ(v.top, 3);
  }
}

// An erase to the end of the screen takes the notice along, and drawing it
// again is part of that way's cost. On an ANSI terminal whose one step left
// is CSI D, a Backspace is then the step, a blank and the step, not the
// step and an erase that would leave the bottom row blank.
TEST(Render, AnEraseBelowCostsTheNotice) {
  Settled t;
  t.setup.size_notice = true;
  t.setup.rows = 20;
  t.setup.cols = 70;
  t.setup.caps.left = "\x1b[D";
  t.next();
  write(t.screen, "Path? AB");
  t.next();
  write(t.screen, "\x1d \x1d");
  EXPECT_EQ(t.next(), "\x1b[D \x1b[D");
}

// At 40 columns the notice fills the bottom row, but for its last cell on a
// terminal that would scroll when that cell is written.
TEST(Render, TheNoticeIsCutToTheWidth) {
  for (bool scrolls : {false, true}) {
    SCOPED_TRACE(scrolls ? "the last cell scrolls" : "the last cell is safe");
    Settled t;
    t.setup.size_notice = true;
    t.setup.rows = 10;
    t.setup.cols = 40;
    t.setup.caps.last_cell_scrolls = scrolls;
    std::string notice(kSizeNotice.substr(0, scrolls ? 39 : 40));
    std::string frame = t.next();
    EXPECT_NE(frame.find("\x1b[9B" + notice), std::string::npos) << frame;
    EXPECT_EQ(frame.find(std::string(kSizeNotice.substr(0, notice.size() + 1))), std::string::npos) << frame;
  }
}

TEST(Render, ResizeRedrawsEverything) {
  Settled t;
  write(t.screen, "keep");
  t.next();
  t.setup.cols = 100;
  EXPECT_EQ(t.next(), "\x1b[H\x1b[2Jkeep");
}

TEST(Render, LeavesBelowTheLastTextShown) {
  Settled t;
  EXPECT_EQ(leave_below_text(t.drawn, t.setup), "\x1b[H");
  move_cursor(t.screen, 3, 1);
  write(t.screen, "last line");
  move_cursor(t.screen, 1, 1);
  t.next();
  EXPECT_EQ(leave_below_text(t.drawn, t.setup), "\x1b[4;1H");
  // Text on the terminal's bottom row: a line end makes room below it.
  Settled small;
  small.setup.rows = 5;
  small.next();
  move_cursor(small.screen, 5, 1);
  write(small.screen, "bottom");
  small.next();
  EXPECT_EQ(leave_below_text(small.drawn, small.setup), "\x1b[5;1H\r\n");
  // Below a notice: it is erased, and its row takes the prompt when the text
  // reaches down to it, so nothing scrolls away.
  for (int last_row : {3, 19}) {
    SCOPED_TRACE("text down to row " + std::to_string(last_row));
    Settled noticed;
    noticed.setup.size_notice = true;
    noticed.setup.rows = 20;
    noticed.setup.cols = 70;
    move_cursor(noticed.screen, last_row, 1);
    write(noticed.screen, "last line");
    noticed.next();
    std::string below = last_row == 19 ? "" : "\x1b[" + std::to_string(last_row + 1) + ";1H";
    EXPECT_EQ(leave_below_text(noticed.drawn, noticed.setup), "\x1b[20;1H\x1b[K" + below);
  }
}

}  // namespace
}  // namespace console
