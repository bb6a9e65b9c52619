// The dialogue's screens drawn on terminals of many types and sizes, in
// process. Each key script is run through the dialogue itself; the screen
// it waits with before every key is one step. The steps are drawn frame by
// frame onto a terminal model of each type and size, and after every frame
// the terminal must show what a full redraw of the same step shows (as after
// a resume from a stop, or a resize), that is the part of the grid around
// the cursor, with the notice on the bottom row while the terminal is
// smaller than 80x25. At the end the notice is gone, the dialogue's last
// lines stay, and nothing has scrolled away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/render.h"
#include "console/run_end.h"
#include "setup/setup_dialogue.h"
#include "support/caps_terminal.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace console {
namespace {

using testing_support::CapsTerminal;
using testing_support::TempDir;
using testing_support::TestRun;

struct Script {
  const char* name;
  std::string table;  // the setup file at the start; empty: none
  std::string keys;   // Enter is CR, Backspace BS, as redirected input gives them
};

const Script kScripts[] = {
    {"Enter at the first question, then Quit twice", "", "\rQ\rQ\r"},
    {"a Ctrl-L typed into a path, which clears the screen", "",
     "N\r\x0c"
     "C:\\LOG\rN\rQ\r"},
    {"a long path typed and partly taken back", "",
     "N\rC:\\BBS\\NODE01\\A-LONG-DIRECTORY\\OF-CALLER-LOGS\\X.LOG" + std::string(12, '\b') + "Y.LOG\rN\rQ\r"},
    {"add, edit and a list of two pages", testing_support::numbered_records(30, "C:\\BBS\\N"),
     "Y\rA\rC:\\BBS\\N31\rE\r2\rC:\\NEW\rL\r" + std::string(9, '\r') + "Q\rQ\r"},
};

struct TerminalSize {
  int cols;
  int rows;
};

// 80x25 and larger need no notice; the others are smaller in rows, columns
// or both. At 60x30 the notice stands below the grid, above the bottom row.
const TerminalSize kSizes[] = {{80, 25}, {100, 40}, {80, 24}, {70, 20}, {40, 10}, {60, 30}};

// Types with and without relative moves, with the delayed wrap at the last
// column, with a wrap at once (the last cell of the bottom row scrolls),
// without automatic margins, with ANSI and with other cursor addressing, and
// one without an entry, taken as ANSI.
const char* const kTypes[] = {"xterm-256color", "tmux-256color", "screen", "vt100", "linux",
                              "ansi",           "rxvt-unicode",  "sun",    "vt52",  "no-such-terminal"};

// The screen the dialogue waits with after each prefix of the keys (the
// whole script last): the dialogue is run anew on each prefix from the same
// setup file, and the end of the input ends it where it waits.
std::vector<Screen> steps_of(const Script& script) {
  TempDir dir;
  std::vector<Screen> steps;
  for (size_t k = 0; k <= script.keys.size(); ++k) {
    if (!script.table.empty())
      dir.write_file("TOLVARIN.SET", script.table);
    else
      std::remove("TOLVARIN.SET");
    TestRun t(script.keys.substr(0, k));
    // Printed text goes to the screen model; with no terminal nothing draws it.
    console::print_to_screen(t.run());
    testing_support::run_until_end([&] { setup::setup_dialogue(t.run()); });
    steps.push_back(t.run().console.screen);
  }
  return steps;
}

// A terminal of `setup`'s type and size as the program finds it: what the
// shell showed, and the cursor hidden when the program opened it.
CapsTerminal fresh_terminal(const RenderSetup& setup) {
  CapsTerminal terminal(setup.caps, setup.rows, setup.cols, "#");
  terminal.feed(setup.caps.hide);
  return terminal;
}

// The rows of the grid the view holds, the cursor on it, and the notice.
::testing::AssertionResult shows_the_view(const CapsTerminal& terminal, const Screen& screen,
                                          const RenderSetup& setup) {
  View v = view_of(screen, setup);
  for (int r = 1; r <= setup.rows; ++r) {
    std::string want;
    if (r <= v.height) {
      for (int c = 1; c <= v.width; ++c)
        want += setup.glyphs[screen.cells[size_t(v.top + r - 2)][size_t(v.left + c - 2)]];
      want = want.substr(0, want.find_last_not_of(' ') + 1);
    } else if (r == v.height + 1 && (setup.rows < kRows || setup.cols < kCols)) {
      int room = setup.cols - (r == setup.rows && setup.caps.last_cell_scrolls ? 1 : 0);
      want = std::string(kSizeNotice.substr(0, size_t(room)));
    }
    if (terminal.row(r) != want) return ::testing::AssertionFailure() << "row " << r << " should be \"" << want << "\"";
  }
  int row = screen.row - v.top + 1, col = screen.col - v.left + 1;
  if (terminal.cursor_row() != row || terminal.cursor_col() != col)
    return ::testing::AssertionFailure() << "the cursor should be at row " << row << ", column " << col;
  return ::testing::AssertionSuccess();
}

// Draws every step of `steps` on one terminal, each checked against a full
// redraw on another, then ends the run there.
void draw_and_end(const std::vector<Screen>& steps, const RenderSetup& setup) {
  const CapsTerminal found = fresh_terminal(setup);
  CapsTerminal shown = found;
  Drawn drawn;
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("after " + std::to_string(k) + " keys");
    shown.feed(render(drawn, steps[k], setup));
    CapsTerminal redrawn = found;
    Drawn anew;
    redrawn.feed(render(anew, steps[k], setup));
    ASSERT_EQ(shown.unknown(), "");
    ASSERT_TRUE(shown == redrawn) << "frame by frame:\n" << shown.describe() << "full redraw:\n" << redrawn.describe();
    ASSERT_TRUE(shows_the_view(shown, steps[k], setup)) << shown.describe();
    ASSERT_EQ(shown.scrolled(), 0) << shown.describe();
  }
  // The end: the notice goes, the text stays where it is, and the shell's
  // prompt gets the start of the line below it.
  std::vector<std::string> before;
  int last = 0;
  View v = view_of(steps.back(), setup);
  for (int r = 1; r <= setup.rows; ++r) {
    before.push_back(r <= v.height ? shown.row(r) : "");
    if (!before.back().empty()) last = r;
  }
  shown.feed(leave_below_text(drawn, setup));
  EXPECT_EQ(shown.unknown(), "");
  EXPECT_EQ(shown.scrolled(), 0) << "the end pushed lines off the screen:\n" << shown.describe();
  for (int r = 1; r <= setup.rows; ++r) EXPECT_EQ(shown.row(r), before[size_t(r - 1)]) << "row " << r;
  EXPECT_EQ(shown.cursor_row(), last + 1);
  EXPECT_EQ(shown.cursor_col(), 1);
}

TEST(SmallTerminals, EveryFrameShowsWhatAFullRedrawShows) {
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.name);
    const std::vector<Screen> steps = steps_of(script);
    for (const char* type : kTypes) {
      SCOPED_TRACE(type);
      RenderSetup setup;
      setup.caps = testing_support::caps_of_type(type);
      setup.size_notice = true;
      for (TerminalSize size : kSizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        setup.cols = size.cols;
        setup.rows = size.rows;
        draw_and_end(steps, setup);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace console
