#include "console/render.h"

#include <gtest/gtest.h>

namespace console {
namespace {

void write(Screen& s, std::string_view text) {
  for (unsigned char c : text) put_char(s, c);
}

RenderSetup plain_setup() {
  RenderSetup setup;
  setup.hide_cursor = "<hide>";
  setup.show_cursor = "<show>";
  return setup;
}

// A screen drawn once, so the next render shows only what changes.
struct Settled {
  Screen screen;
  Drawn drawn;
  RenderSetup setup = plain_setup();

  Settled() {
    clear(screen);
    render(drawn, screen, setup);
  }
  std::string next() { return render(drawn, screen, setup); }
};

TEST(Render, FirstFrameClearsTheTerminalAndDrawsTheText) {
  Settled t;
  write(t.screen, "AB");
  EXPECT_EQ(t.next(), "AB");
  Drawn fresh;
  EXPECT_EQ(render(fresh, t.screen, t.setup), "\x1b[H\x1b[2JAB");
}

TEST(Render, NothingChangedWritesNothing) {
  Settled t;
  write(t.screen, "text");
  t.next();
  EXPECT_EQ(t.next(), "");
}

TEST(Render, EchoedKeyIsOneCellAndNoCursorMove) {
  Settled t;
  move_cursor(t.screen, 1, 47);
  t.next();
  write(t.screen, "Y");
  EXPECT_EQ(t.next(), "Y");  // the terminal's cursor already stood there
  move_cursor(t.screen, 3, 1);
  write(t.screen, "Q");
  EXPECT_EQ(t.next(), "\x1b[3HQ");
}

TEST(Render, EraseSequenceRewritesTheCellAndMovesBack) {
  Settled t;
  write(t.screen, "Prompt? AB");
  t.next();
  write(t.screen, "\x1d \x1d");
  EXPECT_EQ(t.next(), "\x1b[1;10H \x1b[1;10H");
}

TEST(Render, NearbyChangesShareOneCursorMove) {
  Settled t;
  t.screen.cells[4][10] = 'a';
  t.screen.cells[4][14] = 'b';   // three unchanged cells between: rewritten
  t.screen.cells[4][30] = 'c';   // far away: a jump
  EXPECT_EQ(t.next(), "\x1b[5;11Ha   b\x1b[5;31Hc\x1b[H");
}

TEST(Render, ClearWipesTheWholeTerminalOnce) {
  Settled t;
  write(t.screen, "old");
  t.next();
  clear(t.screen);
  write(t.screen, "new");
  EXPECT_EQ(t.next(), "\x1b[H\x1b[2Jnew");
}

TEST(Render, CursorVisibilityChangesOnce) {
  Settled t;
  t.screen.cursor_visible = true;
  EXPECT_EQ(t.next(), "<show>");
  EXPECT_EQ(t.next(), "");
  t.screen.cursor_visible = false;
  EXPECT_EQ(t.next(), "<hide>");
}

TEST(Render, GlyphsAsUtf8OrRawBytes) {
  Settled t;
  write(t.screen, std::string("\x01\x82\xdb", 3));
  put_char(t.screen, 0);
  EXPECT_EQ(t.next(), "\u263A\u00E9\u2588 ");
  Settled raw;
  raw.setup.utf8 = false;
  write(raw.screen, std::string("\x01\x82\x1b", 3));
  EXPECT_EQ(raw.next(), "?\x82?");  // control codes never reach the terminal raw
}

TEST(Render, LastColumnLeavesTheCursorUnknown) {
  Settled t;
  move_cursor(t.screen, 2, 80);
  write(t.screen, "Z");
  // Pending wrap: the cursor shows in column 80 and is placed there anew.
  EXPECT_EQ(t.next(), "\x1b[2;80HZ\x1b[2;80H");
}

TEST(Render, SmallTerminalGetsWhatFits) {
  Settled t;
  t.setup.rows = 10;
  t.setup.cols = 20;
  t.next();  // the new size redraws from a cleared terminal
  move_cursor(t.screen, 2, 15);
  write(t.screen, "0123456789");  // columns 15 to 24
  move_cursor(t.screen, 12, 1);
  write(t.screen, "below");
  std::string out = t.next();
  EXPECT_EQ(out, "\x1b[2;15H012345\x1b[10;6H");
}

TEST(Render, ResizeRedrawsEverything) {
  Settled t;
  write(t.screen, "keep");
  t.next();
  t.setup.cols = 100;
  EXPECT_EQ(t.next(), "\x1b[H\x1b[2Jkeep");
}

TEST(Render, BellsFollowTheDrawing) {
  Settled t;
  write(t.screen, "a\a\a");
  EXPECT_EQ(t.next(), "a\a\a");
}

}  // namespace
}  // namespace console
