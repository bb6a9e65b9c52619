// The Windows console's side of the screen and the keys: the renderer's
// sequences as console calls, and console key events as the PC's key texts
// through the one key decoder. Pure code, so built on every host: the same
// key gives the same text on both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/pc_keys.h"
#include "host/console_keys.h"
#include "host/console_ops.h"
#include "host/terminal.h"

namespace host {
namespace {

using console::ScanCode;

// What one key event comes to once the decoder has had it.
std::string key_text(const ConsoleKeyEvent& key) {
  std::string bytes = console_key_bytes(key);
  // A key that yields no bytes, such as a lone Shift, never reaches the decoder.
  if (bytes.empty()) return "";
  console::Decoded d = console::decode_key(bytes, {'\b', true, nullptr}, true);
  // Bytes left over would be taken for a second key, so the decoder has to use up all of them.
  EXPECT_EQ(d.consumed, bytes.size()) << "one key, one event";
  return d.text;
}

// An extended key's text is a NUL followed by the scan code. The NUL is built by count, because a
// string made from the literal "\0" would be empty.
std::string extended(int scan) { return std::string(1, '\0') + char(scan); }

// The flags at the end of `key` are Shift, Alt and Ctrl in that order, as the rows for Shift-F5,
// Alt-F1 and Ctrl-Left show; the two values before them are the virtual key and the character.
struct KeyCase {
  const char* name;
  ConsoleKeyEvent key;
  std::string text;
};

// ReadConsoleInputW's virtual keys: 0x25 to 0x28 the arrows, 0x70 F1.
TEST(ConsoleKeys, EventsBecomeThePcsKeyTexts) {
  // With Alt held the scan code wins over the character: Alt-Q arrives with 'q' but must give the
  // extended pair. A character beyond ASCII becomes its code page 437 byte, so U+00E9 gives 0x82.
  // With no character, the virtual key decides where it can; a letter alone gives nothing, since
  // it could be either case.
  const KeyCase cases[] = {
      {"Up, grey or keypad", {0x26, 0, false, false, false}, extended(console::kScanUp)},
      {"Home", {0x24, 0, false, false, false}, extended(console::kScanHome)},
      {"Del", {0x2e, 0, false, false, false}, extended(console::kScanDel)},
      {"Ctrl-Left", {0x25, 0, false, false, true}, extended(console::kScanCtrlLeft)},
      {"Ctrl-PgDn", {0x22, 0, false, false, true}, extended(console::kScanCtrlPgDn)},
      {"F10", {0x79, 0, false, false, false}, extended(console::function_key(console::kScanF1, 10))},
      {"F12", {0x7b, 0, false, false, false}, extended(console::kScanF12)},
      {"Shift-F5", {0x74, 0, true, false, false}, extended(console::function_key(console::kScanShiftF1, 5))},
      {"Alt-F1", {0x70, 0, false, true, false}, extended(console::kScanAltF1)},
      {"Ctrl-F11", {0x7a, 0, false, false, true}, extended(console::kScanCtrlF11)},
      {"Shift-Tab", {0x09, '\t', true, false, false}, extended(console::kScanShiftTab)},
      {"Alt-Q", {'Q', 'q', false, true, false}, extended(console::kScanAltQ)},
      {"Alt-1", {'1', '1', false, true, false}, extended(console::kScanAlt1)},
      {"Ctrl-2", {'2', 0, false, false, true}, extended(console::kScanCtrl2)},
      {"Ctrl-C, a key like any other", {'C', 3, false, false, true}, "\x03"},
      {"Backspace", {0x08, '\b', false, false, false}, "\b"},
      {"Enter", {0x0d, '\r', false, false, false}, "\r"},
      {"a letter", {'A', 'a', false, false, false}, "a"},
      {"code page 437 letter", {0xde, U'\u00e9', false, false, false}, "\x82"},
      {"a lone Shift", {0x10, 0, true, false, false}, ""},
      // Events with no character, as some consoles send them: known by
      // the virtual key.
      {"Esc with no character", {0x1b, 0, false, false, false}, "\x1b"},
      {"Enter with no character", {0x0d, 0, false, false, false}, "\r"},
      {"Backspace with no character", {0x08, 0, false, false, false}, "\b"},
      {"grey + with no character", {0x6b, 0, false, false, false}, "+"},
      {"grey / with no character", {0x6f, 0, false, false, false}, "/"},
      {"keypad 7 with NumLock, no character", {0x67, 0, false, false, false}, "7"},
      {"Ctrl-C with no character", {'C', 0, false, false, true}, "\x03"},
      {"a letter with no character: its case unknown", {'A', 0, false, false, false}, ""},
  };
  // The trace names the row, as all rows fail on the same line.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key_text(c.key), c.text);
  }
}

// Compares every field but `text`, so an op that has no use for a position or a flag must leave
// them at 0 and false. The text of a `kText` op needs a check of its own.
void expect_op(const ConsoleOp& op, ConsoleOpKind kind, int row = 0, int col = 0, bool on = false) {
  EXPECT_EQ(int(op.kind), int(kind));
  EXPECT_EQ(op.row, row);
  EXPECT_EQ(op.col, col);
  EXPECT_EQ(op.on, on);
}

TEST(ConsoleOps, AFrameAsConsoleCalls) {
  std::vector<ConsoleOp> ops = console_ops("\x1b[H\x1b[2J\x1b[5;10HAB\xc3\x87\x1b[2C\x1b[K\x1b[3A\r\b\x1b[J");
  // An ASSERT, because the lines below index the list and would read past its end if ops were
  // missing.
  ASSERT_EQ(ops.size(), 10U);
  expect_op(ops[0], ConsoleOpKind::kMoveTo, 0, 0);
  expect_op(ops[1], ConsoleOpKind::kClear);
  // Sequences count from 1 and ops from 0, so 5;10 becomes row 4, column 9.
  expect_op(ops[2], ConsoleOpKind::kMoveTo, 4, 9);
  expect_op(ops[3], ConsoleOpKind::kText);
  // Neighbouring characters come as one op, with the two UTF-8 bytes of the last letter kept
  // together.
  EXPECT_EQ(ops[3].text, "AB\xc3\x87");
  expect_op(ops[4], ConsoleOpKind::kMoveBy, 0, 2);
  expect_op(ops[5], ConsoleOpKind::kEraseLine);
  // Moves up and left are negative. The backspace further on is likewise a move by one column to
  // the left, not a text character.
  expect_op(ops[6], ConsoleOpKind::kMoveBy, -3, 0);
  expect_op(ops[7], ConsoleOpKind::kLineStart);
  expect_op(ops[8], ConsoleOpKind::kMoveBy, 0, -1);
  expect_op(ops[9], ConsoleOpKind::kEraseBelow);
}

TEST(ConsoleOps, TheCursorAndTheBell) {
  std::vector<ConsoleOp> ops = console_ops("\x1b[?25l\x1b[4 q\a\x1b[0 q\x1b[?25h\x1b[?1049h");
  // Six sequences and the bell go in, but the switch to the alternate screen at the end yields no
  // op.
  ASSERT_EQ(ops.size(), 5U);
  expect_op(ops[0], ConsoleOpKind::kShowCursor, 0, 0, false);
  // For the shape, `on` stands for the underline: 4 asks for it, and 0 goes back to the default
  // shape.
  expect_op(ops[1], ConsoleOpKind::kShapeCursor, 0, 0, true);
  expect_op(ops[2], ConsoleOpKind::kBell);
  expect_op(ops[3], ConsoleOpKind::kShapeCursor, 0, 0, false);
  expect_op(ops[4], ConsoleOpKind::kShowCursor, 0, 0, true);
}

// Every move the renderer can write is carried out, none dropped.
TEST(ConsoleOps, EveryMoveOfTheRenderer) {
  // The caps the Windows console is driven with.
  TerminalCaps caps = ansi_terminal_caps();
  for (int r = 0; r < kDrawnRows; ++r)
    for (int c = 0; c < kDrawnCols; ++c) {
      // `to` takes positions from 1 while the loops and the ops count from 0, hence the added
      // ones. The last cell, for instance, is asked for as `kDrawnRows`, `kDrawnCols` and must
      // come back one less in each.
      std::vector<ConsoleOp> ops = console_ops(caps.moves.to(r + 1, c + 1));
      // Exactly one op: an empty list would mean a dropped move, a longer one a sequence partly
      // taken as something else.
      ASSERT_EQ(ops.size(), 1U) << r << "," << c;
      expect_op(ops[0], ConsoleOpKind::kMoveTo, r, c);
    }
  for (int n = 1; n <= kDrawnCols; ++n) {
    // `at` throws on an empty list, so a dropped move fails the test instead of reading past the
    // end. Only the first op is looked at here.
    expect_op(console_ops(caps.moves.by(Direction::kRight, n)).at(0), ConsoleOpKind::kMoveBy, 0, n);
    expect_op(console_ops(caps.moves.by(Direction::kLeft, n)).at(0), ConsoleOpKind::kMoveBy, 0, -n);
  }
  for (int n = 1; n <= kDrawnRows; ++n) {
    expect_op(console_ops(caps.moves.by(Direction::kUp, n)).at(0), ConsoleOpKind::kMoveBy, -n, 0);
    expect_op(console_ops(caps.moves.by(Direction::kDown, n)).at(0), ConsoleOpKind::kMoveBy, n, 0);
  }
}

}  // namespace
}  // namespace host
