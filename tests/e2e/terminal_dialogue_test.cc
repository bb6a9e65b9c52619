// The setup dialogue as an operator meets it in a real terminal: which row
// each question stands on, what keys do to a path field, the pages of a
// listing, and a terminal of another size. Every case leaves the dialogue
// through its menu and checks the terminal was put back.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/logs.h"
#include "support/prompts.h"
#include "tmux.h"

namespace {

using e2e::PaneSize;

using namespace testing_support::prompts;

const std::string kAddFirst = add_prompt(1);

// The column behind a prompt or answer printed from column 1.
int after(const std::string& text) { return int(text.size()) + 1; }

using testing_support::record;

std::vector<std::string> golden(const std::string& name) {
  std::ifstream in(std::string(TOLVARIN_TEST_DATA) + "/golden/" + name);
  EXPECT_TRUE(in.good()) << "no golden screen " << name;
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

class TerminalDialogue : public e2e::TerminalTest {
 protected:
  void start(PaneSize size = {}) {
    ASSERT_TRUE(pane.start({"/SET"}, size));
    if (size.cols >= 80 && size.rows >= 25) {
      ASSERT_TRUE(pane.wait_for_rows({shown(kMultiNode)}, 1, after(kMultiNode)));
    } else {
      ASSERT_TRUE(pane.wait_for(
          [](const e2e::Screen& s) { return s.cursor_row == 1 && s.row(1).find("(Y/N/Q)?") != std::string::npos; },
          "the first question"));
    }
  }
  void answer(const std::string& key) { pane.send_keys({key, "Enter"}); }

  // From the menu on a cleared screen: Quit leads back to the first
  // question, whose Quit ends the run.
  void quit_from_menu() {
    answer("Q");
    EXPECT_TRUE(pane.wait_for_rows({shown(kMultiNode)}, 1, after(kMultiNode)));
    answer("Q");
    EXPECT_EQ(pane.wait_exit(), 0);
    EXPECT_TRUE(pane.terminal_restored());
  }
};

TEST_F(TerminalDialogue, FirstMenuStandsBelowTheQuestionWithoutClear) {
  start();
  answer("Y");
  EXPECT_TRUE(pane.wait_for_rows(golden("menu.txt"), 3, after(kMenu)));
  // Light grey on black throughout: no attribute escapes anywhere.
  EXPECT_EQ(pane.capture(true), pane.capture());
  // An empty listing waits for nothing; the later menus follow a cleared
  // screen.
  answer("L");
  EXPECT_TRUE(pane.wait_for_rows({"", "", shown(kMenu)}, 3, after(kMenu)));
  quit_from_menu();
}

TEST_F(TerminalDialogue, AddAndEditPromptsStandOnTheirRows) {
  start();
  answer("Y");
  ASSERT_TRUE(pane.wait_for_rows({kMultiNode + "Y", "", shown(kMenu)}, 3, after(kMenu)));
  answer("A");
  ASSERT_TRUE(pane.wait_for_rows({kMultiNode + "Y", "", kMenu + "A", "", shown(kAddFirst)}, 5, after(kAddFirst)));
  pane.type("c:\\bbs\\node1\\callers");
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for_rows({"", "", shown(kMenu)}, 3, after(kMenu)));

  answer("E");
  ASSERT_TRUE(pane.wait_for_rows({"", "", kMenu + "E", "", shown(kEditNumber)}, 5, after(kEditNumber)));
  answer("1");
  // The record does not fit behind the number: the fit rule puts it on
  // row 6, and the new data's prompt follows on row 7.
  ASSERT_TRUE(pane.wait_for_rows(
      {"", "", kMenu + "E", "", kEditNumber + "1", kCurrent + "C:\\BBS\\NODE1\\CALLERS", shown(kNewData)}, 7,
      after(kNewData)));
  pane.type("c:\\bbs\\node01\\callers.log");
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for_rows({"", "", shown(kMenu)}, 3, after(kMenu)));

  quit_from_menu();
  EXPECT_EQ(pane.read_file("TOLVARIN.SET"), record("C:\\BBS\\NODE01\\CALLERS.LOG"));
}

TEST_F(TerminalDialogue, ListOfTwentyFourRecordsPausesBeforeTheLast) {
  std::string table;
  for (int i = 1; i <= 24; ++i) {
    std::string node = (i < 10 ? "0" : "") + std::to_string(i);
    table += record("C:\\BBS\\NODE" + node + "\\CALLERS");
  }
  pane.write_file("TOLVARIN.SET", table);
  start();
  answer("Y");
  ASSERT_TRUE(pane.wait_for_rows(golden("menu.txt"), 3, after(kMenu)));
  answer("L");
  // Records 1 to 23 share the first page; the pause stands on row 24.
  EXPECT_TRUE(pane.wait_for_rows(golden("list_first_page.txt"), 24, after("Press enter to continue..")));
  pane.send_keys({"Enter"});
  EXPECT_TRUE(pane.wait_for_rows(golden("list_last_page.txt"), 2, after("Press <ENTER> to continue...")));
  pane.send_keys({"Enter"});
  EXPECT_TRUE(pane.wait_for_rows({"", "", shown(kMenu)}, 3, after(kMenu)));
  quit_from_menu();
  EXPECT_EQ(pane.read_file("TOLVARIN.SET"), table);
}

// Keys typed into a "*" field, one at a time. An extended key echoes
// character 0 (a blank cell) and its scan code drawn as a glyph; Alt-A's
// scan code 30 moves the cursor up a row and Esc draws its glyph.
struct KeyStep {
  const char* key;
  std::string row4;
  std::string row5;
  int cursor_row;
  int cursor_col;
};

TEST_F(TerminalDialogue, KeysInPathFieldShowTheirScreenEffects) {
  const std::string row4_arrow = std::string(32, ' ') + "\u2190";  // Esc's glyph in column 33
  const KeyStep steps[] = {
      {"Up", "", kAddFirst + " H", 5, 28},                  // 0, 72
      {"Left", "", kAddFirst + " H K", 5, 30},              // 0, 75
      {"F1", "", kAddFirst + " H K ;", 5, 32},              // 0, 59
      {"M-a", "", kAddFirst + " H K ;", 4, 33},             // 0, 30: a blank cell, then up
      {"Escape", row4_arrow, kAddFirst + " H K ;", 4, 34},  // 27
      {"BSpace", "", kAddFirst + " H K ;", 4, 33},          // left, blank, left
  };
  start();
  answer("Y");
  ASSERT_TRUE(pane.wait_for_rows({kMultiNode + "Y", "", shown(kMenu)}, 3, after(kMenu)));
  answer("A");
  ASSERT_TRUE(pane.wait_for_rows({kMultiNode + "Y", "", kMenu + "A", "", shown(kAddFirst)}, 5, after(kAddFirst)));
  for (const KeyStep& step : steps) {
    SCOPED_TRACE(step.key);
    pane.send_keys({step.key});
    // Each key is read alone before the next is typed: Esc followed at once
    // by another key would be Alt with that key.
    ASSERT_TRUE(pane.wait_for_rows({kMultiNode + "Y", "", kMenu + "A", step.row4, step.row5}, step.cursor_row,
                                   step.cursor_col));
  }
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for_rows({"", "", shown(kMenu)}, 3, after(kMenu)));
  quit_from_menu();
  // Five keys were counted and Backspace cut the answer to four characters,
  // not by the two of an extended key.
  EXPECT_EQ(pane.read_file("TOLVARIN.SET"), record(std::string("\0H\0K", 4)));
}

// A terminal smaller than the grid shows its top-left part, clipped; each
// resize while the dialogue waits redraws the grid for the new size.
// A resize in the middle of a field: the full size shows the exact screen,
// a smaller one the part around the cursor, with the rest of the path.
TEST_F(TerminalDialogue, ResizeRedrawsTheViewAroundTheCursor) {
  const std::string path = "c:\\bbs\\node01\\a-long-directory\\callers.log";
  const std::string typed = "C:\\BBS\\NODE01\\A-LONG-DIRECTORY\\CALLERS.LOG";
  const std::vector<std::string> full = {kMultiNode + "Y", "", kMenu + "A", "", kAddFirst + typed};
  const int cursor_col = after(kAddFirst + typed);
  ASSERT_GT(cursor_col, 60);

  start({60, 20});
  answer("Y");
  answer("A");
  pane.type(path);
  for (PaneSize size : {PaneSize{60, 20}, PaneSize{80, 25}, PaneSize{40, 4}, PaneSize{80, 25}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    pane.resize(size);
    if (size.cols == 80) {
      ASSERT_TRUE(pane.wait_for_rows(full, 5, cursor_col));
      continue;
    }
    // The row of the cursor ends with the path, and the cursor stands
    // behind it.
    ASSERT_TRUE(pane.wait_for(
        [&](const e2e::Screen& s) {
          const std::string& row = s.row(s.cursor_row);
          return row.size() >= 10 && typed.compare(typed.size() - 10, 10, row, row.size() - 10, 10) == 0 &&
                 s.cursor_col == int(row.size()) + 1;
        },
        "the end of the path where the cursor stands"));
  }
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for_rows({"", "", shown(kMenu)}, 3, after(kMenu)));
  quit_from_menu();
  EXPECT_EQ(pane.read_file("TOLVARIN.SET"), record(typed));
}

}  // namespace
