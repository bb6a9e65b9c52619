// The program on terminals as users have them: types with and without
// cursor addressing, a locale that is not UTF-8, sizes below 80x25, a stamp
// run in the background of a shell, and where the shell's prompt lands.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/render.h"
#include "support/logs.h"
#include "support/prompts.h"
#include "tmux.h"

namespace {

using e2e::PaneSize;
using e2e::Screen;
using e2e::TmuxPane;
using Launch = e2e::TmuxPane::Launch;

using namespace testing_support::prompts;
using console::kSizeNotice;

const std::string kNotice = "This dialogue is made for 80x25";

using testing_support::record;

// The row that holds `text`, 0 when none.
int row_of(const Screen& s, const std::string& text) {
  for (size_t r = 0; r < s.rows.size(); ++r)
    if (s.rows[r].find(text) != std::string::npos) return int(r + 1);
  return 0;
}

::testing::AssertionResult wait_text(TmuxPane& pane, const std::string& text) {
  return pane.wait_for([&](const Screen& s) { return row_of(s, text) > 0; }, "\"" + text + "\" on the screen");
}

// Where the cursor stands must be on the screen, on the row of `text`.
::testing::AssertionResult wait_cursor_on(TmuxPane& pane, const std::string& text) {
  return pane.wait_for([&](const Screen& s) { return row_of(s, text) > 0 && row_of(s, text) == s.cursor_row; },
                       "the cursor on the row of \"" + text + "\"");
}

// From the menu: Quit leads back to the first question, whose Quit ends the
// run with the terminal put back.
void quit_from_menu(TmuxPane& pane) {
  pane.send_keys({"Q", "Enter"});
  ASSERT_TRUE(wait_cursor_on(pane, "(Y/N/Q)?"));
  pane.send_keys({"Q", "Enter"});
  EXPECT_EQ(pane.wait_exit(), 0);
  EXPECT_TRUE(pane.terminal_restored());
}

// The single-node dialogue, each question awaited on the screen before it is
// answered, with a Backspace in the path. Leaves the pane after the end.
void single_node(TmuxPane& pane, const Launch& launch, PaneSize size = {}) {
  ASSERT_TRUE(pane.start({"/SET"}, size, launch));
  ASSERT_TRUE(wait_cursor_on(pane, "(Y/N/Q)?"));
  pane.send_keys({"N", "Enter"});
  ASSERT_TRUE(wait_cursor_on(pane, "CALLER's log?"));
  pane.type("C:\\LOGX");
  pane.send_keys({"BSpace"});
  pane.type("1");
  pane.send_keys({"Enter"});
  ASSERT_TRUE(wait_cursor_on(pane, "Is this correct"));
  pane.send_keys({"Y", "Enter"});
  EXPECT_EQ(pane.wait_exit(), 0);
  EXPECT_EQ(pane.read_file("TOLVARIN.SET"), record("C:\\LOG1"));
  EXPECT_TRUE(pane.terminal_restored());
}

Launch with_env(std::vector<std::string> env) {
  Launch launch;
  launch.env = std::move(env);
  return launch;
}

class TerminalKinds : public e2e::TerminalTest {};

// Every kind of terminal gets the whole dialogue with keys read raw; one
// without cursor addressing gets it as lines of text, in order.
TEST_F(TerminalKinds, EveryTypeGetsTheDialogue) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    bool lines;
  };
  const Case cases[] = {
      {"dumb", {"TERM=dumb", "LC_ALL=C.UTF-8"}, true},
      {"no TERM", {"-u", "TERM", "LC_ALL=C.UTF-8"}, true},
      {"vt100", {"TERM=vt100", "LC_ALL=C.UTF-8"}, false},
      {"xterm-256color", {"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, false},
      {"a type without an entry, taken as ANSI", {"TERM=no-such-terminal", "LC_ALL=C.UTF-8"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxPane pane;
    single_node(pane, with_env(c.env));
    Screen s = pane.screen();
    int first = row_of(s, "(Y/N/Q)? N");
    int path = row_of(s, kSinglePath + "C:\\LOG1");
    int confirm = row_of(s, kConfirm + "Y");
    if (c.lines) {
      // The lines follow what the shell showed, one after the other.
      EXPECT_EQ(row_of(s, "$ tolvarin"), 1) << "the screen was cleared";
      EXPECT_EQ(first, 2);
      EXPECT_EQ(path, 3);
      EXPECT_EQ(confirm, 4);
    } else {
      EXPECT_EQ(first, 1);
      EXPECT_EQ(path, 3);
      EXPECT_EQ(confirm, 24);
    }
    // The shell's prompt gets a line of its own below the last answer.
    EXPECT_EQ(s.cursor_row, confirm + 1);
    EXPECT_EQ(s.cursor_col, 1);
  }
}

// In a locale that is not UTF-8 a stored record cannot drive the terminal:
// byte 9Bh is a C1 control there (CSI), so "9Bh 2J" would clear the screen.
TEST_F(TerminalKinds, ARecordCannotDriveTheTerminalInTheCLocale) {
  pane.write_file("TOLVARIN.SET", record("C:\\A\2332J\\B\x84\xc4.LOG") + record("C:\\NEXT.LOG"));
  ASSERT_TRUE(pane.start({"/SET"}, {}, with_env({"TERM=tmux-256color", "LC_ALL=C"})));
  ASSERT_TRUE(wait_cursor_on(pane, "(Y/N/Q)?"));
  pane.send_keys({"Y", "Enter"});
  ASSERT_TRUE(wait_text(pane, "Do you wish to"));
  pane.send_keys({"L", "Enter"});
  ASSERT_TRUE(wait_text(pane, kListEnd));
  Screen s = pane.screen();
  EXPECT_EQ(s.row(1), "Caller's Log #1: C:\\A?2J\\B??.LOG");
  EXPECT_EQ(s.row(2), "Caller's Log #2: C:\\NEXT.LOG");
  pane.send_keys({"Enter"});
  ASSERT_TRUE(wait_text(pane, "Do you wish to"));
  quit_from_menu(pane);
}

// Below 80x25 the cursor's row and column are always on the screen, and the
// bottom row says the dialogue wants more.
TEST_F(TerminalKinds, SmallTerminalsFollowTheCursor) {
  for (PaneSize size : {PaneSize{70, 20}, PaneSize{40, 10}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    {
      TmuxPane pane;
      single_node(pane, Launch{}, size);
    }
    // A List of 30 records: every pause is seen where the cursor waits.
    TmuxPane pane;
    pane.write_file("TOLVARIN.SET", testing_support::numbered_records(30, "N"));
    ASSERT_TRUE(pane.start({"/SET"}, size));
    ASSERT_TRUE(wait_text(pane, kNotice.substr(0, size_t(size.cols - 1))));
    pane.send_keys({"Y", "Enter"});
    ASSERT_TRUE(wait_cursor_on(pane, "or Quit?"));
    pane.send_keys({"L", "Enter"});
    ASSERT_TRUE(wait_cursor_on(pane, kListPause));
    // The first page's last records stand above its pause.
    Screen s = pane.screen();
    int pause = row_of(s, kListPause);
    EXPECT_EQ(row_of(s, "Caller's Log #23: N23"), pause - 1);
    // Each key clears for the next record on row 1 and pauses on row 24
    // again; the last record's pause stands right below it.
    for (int n = 24; n < 30; ++n) {
      pane.send_keys({"Enter"});
      ASSERT_TRUE(pane.wait_for([&](const Screen& screen) { return row_of(screen, "Caller's Log #") == 0; },
                                "the page of record " + std::to_string(n)));
      ASSERT_TRUE(wait_cursor_on(pane, kListPause));
    }
    pane.send_keys({"Enter"});
    ASSERT_TRUE(wait_cursor_on(pane, kListEnd));
    EXPECT_EQ(pane.screen().row(1), "Caller's Log #30: N30");
    pane.send_keys({"Enter"});
    ASSERT_TRUE(wait_cursor_on(pane, "or Quit?"));
    pane.resize({80, 25});
    ASSERT_TRUE(pane.wait_for([](const Screen& screen) { return row_of(screen, "Do you wish to") == 3; },
                              "the whole screen again after the resize"));
    quit_from_menu(pane);
  }
}

// On a real terminal below 80x25: the notice is on the bottom row after every
// key, whatever erased the screen before (a clear for the menu, the erase of
// an ANSI terminal's Backspace, a Ctrl-L typed into a path, which clears),
// cut to the terminal's width; at the end it is gone, the dialogue's last
// line stays and the shell's prompt comes below it, with nothing pushed into
// the scrollback.
TEST_F(TerminalKinds, TheNoticeStaysUntilTheEnd) {
  struct Case {
    const char* name;
    PaneSize size;
    const char* term;
    std::vector<std::vector<std::string>> keys;  // each awaited on the screen
    std::string last_line;                       // the dialogue's, left on the screen
  };
  const Case cases[] = {
      {"Enter Q Enter at 80x24", {80, 24}, "tmux-256color", {{"Enter"}, {"Q", "Enter"}, {"Q"}}, kMultiNode + "Q"},
      {"a Backspace on an ANSI terminal at 70x20",
       {70, 20},
       "ansi",
       {{"N", "Enter"}, {"A"}, {"B"}, {"BSpace"}, {"Enter"}, {"Q"}},
       kConfirm + "Q"},
      {"a Ctrl-L in a path at 40x10",
       {40, 10},
       "tmux-256color",
       {{"N", "Enter"}, {"C-l"}, {"X", "Enter"}, {"Q"}},
       "Is this correct (Y/N/Q)? Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxPane pane;
    ASSERT_TRUE(pane.start({"/SET"}, c.size, with_env({std::string("TERM=") + c.term, "LC_ALL=C.UTF-8"})));
    const std::string notice(kSizeNotice.substr(0, size_t(c.size.cols)));
    auto notice_below = [&](const Screen& s) { return s.row(c.size.rows) == notice; };
    ASSERT_TRUE(pane.wait_for(notice_below, "the notice on the bottom row"));
    for (const std::vector<std::string>& step : c.keys) {
      SCOPED_TRACE(step[0]);
      std::string before = pane.capture();
      pane.send_keys(step);
      ASSERT_TRUE(pane.wait_for([&](const Screen& s) { return pane.capture() != before && notice_below(s); },
                                "the screen after the keys, with the notice on the bottom row"));
    }
    std::string history = pane.format("#{history_size}");
    pane.send_keys({"Enter"});
    EXPECT_EQ(pane.wait_exit(), 0);
    Screen s = pane.screen();
    EXPECT_EQ(row_of(s, "This dialogue is made"), 0) << "the notice stayed";
    int last = row_of(s, c.last_line);
    EXPECT_GT(last, 0) << "the dialogue's last line is gone";
    EXPECT_EQ(s.cursor_row, last + 1);
    EXPECT_EQ(s.cursor_col, 1);
    EXPECT_EQ(pane.format("#{history_size}"), history) << "the end pushed lines into the scrollback";
    EXPECT_TRUE(pane.terminal_restored());
  }
}

// `tolvarin &` from a shell with job control: the stamp run reads no key and
// sets no mode, so the terminal does not stop it.
TEST_F(TerminalKinds, AStampRunInTheBackgroundIsNotStopped) {
  pane.write_file("TOLVARIN.SET", record("NODE1.LOG"));
  Launch launch;
  launch.background = true;
  ASSERT_TRUE(pane.start({}, {}, launch));
  EXPECT_EQ(pane.wait_exit(), 0);
  EXPECT_EQ(pane.read_file("NODE1.LOG").size(), 128u);
  EXPECT_TRUE(pane.terminal_restored());
}

// The help, and a refused option, on a terminal: printed below what the
// shell showed, which stays.
TEST_F(TerminalKinds, HelpLeavesTheScreenAsItWas) {
  struct Case {
    const char* option;
    int status;
    const char* shows;
  };
  const Case cases[] = {
      {"--help", 0, "tolvarin /SET"},
      {"--chek", 2, "unrecognized option '--chek'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TmuxPane pane;
    ASSERT_TRUE(pane.start({c.option}));
    EXPECT_EQ(pane.wait_exit(), c.status);
    Screen s = pane.screen();
    EXPECT_EQ(s.row(1), std::string("$ tolvarin ") + c.option);
    EXPECT_GT(row_of(s, c.shows), 1);
    EXPECT_FALSE(std::filesystem::exists(pane.work_dir() + "/TOLVARIN.SET")) << "a setup file was made";
    EXPECT_TRUE(pane.terminal_restored());
  }
}

}  // namespace
