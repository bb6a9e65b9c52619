#include "setup/field_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/pc_keys.h"
#include "support/pty.h"
#include "support/test_run.h"

namespace setup {
namespace {

using namespace std::string_literals;
using console::kScanAltA;
using console::kScanCtrl2;
using console::kScanDown;
using console::kScanUp;
using testing_support::TerminalRun;
using testing_support::TestRun;

// --- Over redirected standard input: one byte per key, transcript on stdout.

struct RedirectedCase {
  const char* name;
  const char* allowed;
  int max_length;
  std::string keys;
  std::string answer;
  std::string transcript;
};

const RedirectedCase kRedirected[] = {
    {"enter_first_ynq", "YNQ", 1, "\r", "", "Go? "},
    {"enter_first_aelq", "AELQ", 1, "\r", "", "Go? "},
    {"enter_first_digits", "1234567890", 2, "\r", "", "Go? "},
    {"enter_first_any", "*", 50, "\r", "", "Go? "},
    {"echo_is_upper_case", "AELQ", 1, "e\r", "E", "Go? E"},
    {"other_keys_ignored", "YNQ", 1, "xa5y\r", "Y", "Go? Y"},
    {"allowed_set_any_case", "ynq", 1, "N\r", "N", "Go? N"},
    {"full_field_takes_no_more", "YNQ", 1, "yn\r", "Y", "Go? Y"},
    {"full_field_takes_no_filtered_key", "YNQ", 1, "yx\r", "Y", "Go? Y"},
    {"backspace_makes_room", "YNQ", 1, "y\bn\r", "N", "Go? Y\x1d \x1dN"},
    {"backspace_on_empty_does_nothing", "YNQ", 1, "\b\by\r", "Y", "Go? Y"},
    {"node_number_of_two_digits", "1234567890", 2, "1x234\r", "12", "Go? 12"},
    {"backspace_twice", "1234567890", 2, "12\b\b3\r", "3", "Go? 12\x1d \x1d\x1d \0353"},
    {"any_key_upper_cases_letters_only", "*", 50, "c:\\bbs\\{log}.txt\x82\r", "C:\\BBS\\{LOG}.TXT\x82",
     "Go? C:\\BBS\\{LOG}.TXT\x82"},
};

TEST(RedirectedField, AnswersAndEchoes) {
  for (const RedirectedCase& c : kRedirected) {
    SCOPED_TRACE(c.name);
    TestRun t(c.keys);
    EXPECT_EQ(field_input(t.run(), "Go? ", c.allowed, c.max_length), c.answer);
    EXPECT_EQ(t.output(), c.transcript);
  }
}

TEST(RedirectedField, KeysAfterEnterWaitForTheNextField) {
  TestRun t("y\r\n\r");
  EXPECT_EQ(field_input(t.run(), "A? ", "YNQ", 1), "Y");
  EXPECT_EQ(field_input(t.run(), "B? ", "*", 50), "\n");
  EXPECT_EQ(t.output(), "A? YB? \r\n");  // the echoed line feed is a line end
}

TEST(RedirectedField, EndOfInputEndsTheRunNormally) {
  TestRun t("ab");
  EXPECT_EQ(testing_support::run_until_end([&] { field_input(t.run(), "Go? ", "*", 50); }), 0);
  EXPECT_EQ(t.output(), "Go? AB");
}

// --- On a terminal: keys as the terminal sends them, echo on the screen.

std::string ext(int scan) { return std::string(1, '\0') + char(scan); }

class TerminalField : public ::testing::Test {
 protected:
  // Types `keys`, then reads a field at row `row`, column `col`.
  std::string field(std::string_view keys, std::string_view prompt, std::string_view allowed, int max_length,
                    int row = 10, int col = 1) {
    t.pty().type(keys);
    console::locate(t.run(), row, col);
    return field_input(t.run(), prompt, allowed, max_length);
  }
  std::string row(int r) {
    const auto& cells = t.run().console.screen.cells[size_t(r - 1)];
    std::string text(cells.begin(), cells.end());
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  unsigned char cell(int r, int c) { return t.run().console.screen.cells[size_t(r - 1)][size_t(c - 1)]; }
  void expect_cursor(int r, int c) {
    EXPECT_EQ(t.run().console.screen.row, r);
    EXPECT_EQ(t.run().console.screen.col, c);
    EXPECT_FALSE(t.run().console.screen.pending_wrap);
  }

  TerminalRun t;
};

TEST_F(TerminalField, EchoesWhereTheCursorStandsAndIgnoresOtherKeysSilently) {
  EXPECT_EQ(field("xy\r", "Go? ", "YNQ", 1, 5, 10), "Y");
  EXPECT_EQ(row(5), "         Go? Y");
  expect_cursor(5, 15);
  EXPECT_EQ(t.bells(), 0);
}

TEST_F(TerminalField, FullFieldRingsAndTheErasedLetterMakesRoom) {
  EXPECT_EQ(field("yn\x7fq\r", "Go? ", "YNQ", 1), "Q");
  EXPECT_EQ(row(10), "Go? Q");
  expect_cursor(10, 6);
  EXPECT_EQ(t.bells(), 1);
}

TEST_F(TerminalField, EveryKeyButBackspaceAndEnterRingsInAFullField) {
  EXPECT_EQ(field("1x9\x1b[A\033a\r", "No? ", "1234567890", 1), "1");
  EXPECT_EQ(row(10), "No? 1");
  EXPECT_EQ(t.bells(), 4);
}

TEST_F(TerminalField, BackspaceOnAnEmptyFieldLeavesThePromptAlone) {
  EXPECT_EQ(field("\x7f\x7fy\r", "Go? ", "YNQ", 1), "Y");
  EXPECT_EQ(row(10), "Go? Y");
}

TEST_F(TerminalField, ExtendedKeyTakesTwoCharactersButCountsOne) {
  EXPECT_EQ(field("\x1b[A\x1b[Bx\r", "> ", "*", 2), ext(kScanUp) + ext(kScanDown));
  EXPECT_EQ(cell(10, 3), 0);
  EXPECT_EQ(cell(10, 4), 'H');
  EXPECT_EQ(cell(10, 5), 0);
  EXPECT_EQ(cell(10, 6), 'P');
  EXPECT_EQ(t.bells(), 1);  // the x: two keys fill a field of two
}

TEST_F(TerminalField, BackspaceCutsTheAnswerToTheCount) {
  // a, Up, b: three keys, four characters. One Backspace leaves a count of
  // two, and the answer is cut to two characters, not by the key's two.
  EXPECT_EQ(field("a\x1b[Ab\x7f\r", "> ", "*", 50), "A"s + '\0');
  EXPECT_EQ(row(10), "> A"s + '\0' + "H");
  expect_cursor(10, 6);
}

TEST_F(TerminalField, ScanCodesThatAreLowerCaseLettersAreUpperCased) {
  // Alt-F4 is scan code 107 (k), Ctrl-F5 98 (b).
  EXPECT_EQ(field("\x1b[1;3S\x1b[15;5~\r", "> ", "*", 50), ext('K') + ext('B'));
}

struct ControlCase {
  const char* name;
  std::string keys;  // a control key, then z
  std::string answer;
  int z_row, z_col;  // where the z lands
  bool clears;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

// Each echo does to the screen what that character does when printed. The
// field starts at row 10, column 3, behind its prompt.
const ControlCase kControls[] = {
    {"ctrl_l_clears", "\x0cz\r", "\x0cZ", 1, 1, true},
    {"tab_to_next_stop", "\tz\r", "\tZ", 10, 9, false},
    {"alt_a_moves_up", "\033az\r", ext(kScanAltA) + "Z", 9, 4, false},
    {"alt_s_moves_down", "\x1bsz\r", ext(kScanAltA + 1) + "Z", 11, 4, false},
    {"ctrl_c_is_drawn", "\x03z\r", "\x03Z", 10, 4, false},
    {"ctrl_2_is_drawn", "\0z\r"s, ext(kScanCtrl2) + "Z", 10, 5, false},
};

class ControlEcho : public TerminalField, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlEcho, HasItsScreenEffect) {
  const ControlCase& c = GetParam();
  console::locate(t.run(), 20, 1);
  console::print_text(t.run(), "left from before");
  EXPECT_EQ(field(c.keys, "> ", "*", 50), c.answer);
  EXPECT_EQ(cell(c.z_row, c.z_col), 'Z');
  expect_cursor(c.z_row, c.z_col + 1);
  EXPECT_EQ(row(20), c.clears ? "" : "left from before");
}

INSTANTIATE_TEST_SUITE_P(Table, ControlEcho, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

struct RestrictedCase {
  const char* allowed;
  int max_length;
};

void PrintTo(const RestrictedCase& c, std::ostream* os) { *os << c.allowed; }

class RestrictedSet : public TerminalField, public ::testing::WithParamInterface<RestrictedCase> {};

// Extended keys whose scan code is a character of one of the sets, in
// either case: Alt-B 48 '0', Alt-N 49 '1', Alt-M 50 '2', F7 65 'A', Shift-F6
// 89 'Y', PgDn 81 'Q', Ctrl-F4 97 'a', Ctrl-F8 101 'e', Alt-F5 108 'l',
// Alt-F7 110 'n', Alt-F10 113 'q', Alt-2 121 'y'; and a few others.
const std::string kExtendedKeys =
    "\033b\x1bn\x1bm\x1b[18~\x1b[17;2~\x1b[6~\x1b[1;5S\x1b[19;5~\x1b[15;3~"
    "\x1b[18;3~\x1b[21;3~\0332\x1bOP\x1b[H\x1b[Z\033a\x1b\x1b[11~"s +
    '\0';

TEST_P(RestrictedSet, NeverAcceptsAnExtendedKey) {
  const RestrictedCase& c = GetParam();
  EXPECT_EQ(field(kExtendedKeys + "\r", "Go? ", c.allowed, c.max_length), "");
  EXPECT_EQ(row(10), "Go?");
  expect_cursor(10, 5);
  EXPECT_EQ(t.bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, RestrictedSet,
                         ::testing::Values(RestrictedCase{"YNQ", 1}, RestrictedCase{"AELQ", 1},
                                           RestrictedCase{"1234567890", 2}),
                         [](const auto& info) { return std::string(info.param.allowed); });

// The longest prompt the dialogue puts before a path: with all 50
// characters the cursor stands in column 78, so the erase sequence never
// has to cross a row.
TEST_F(TerminalField, LongestPromptAndFullPathStayOnOneRow) {
  const std::string prompt = "Path of your CALLER's log? ";
  ASSERT_EQ(prompt.size(), 27u);
  std::string path(50, 'a');
  EXPECT_EQ(field(path + "x\r", prompt, "*", 50, 12, 1), std::string(50, 'A'));
  EXPECT_EQ(row(12), prompt + std::string(50, 'A'));
  expect_cursor(12, 78);
  EXPECT_EQ(t.bells(), 1);

  EXPECT_EQ(field(path + std::string(50, '\x7f') + "b\r", prompt, "*", 50, 12, 1), "B");
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(12), prompt + "B");
  EXPECT_EQ(row(13), "");
  expect_cursor(12, 29);
}

TEST_F(TerminalField, TerminalHangingUpEndsTheRunNormally) {
  t.pty().type("ab");
  t.pty().hang_up();
  EXPECT_EQ(testing_support::run_until_end([&] { field_input(t.run(), "Go? ", "*", 50); }), 0);
}

}  // namespace
}  // namespace setup
