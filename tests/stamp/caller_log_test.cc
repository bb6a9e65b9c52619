/*
 * Checks where a stamp lands in a log and when its bytes reach the file. The offset rule is tried
 * on bare strings, then on files in a temporary directory, where open_log, write_log and close_log
 * run in that order on one CallerLog. The later tests vary that sequence to show that short text
 * waits for the close, order is kept and a failed run drops what is buffered.
 */
#include "stamp/caller_log.h"

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;

TEST(AppendOffsetInTail, FirstMarkOrTheEnd) {
  EXPECT_EQ(append_offset_in_tail(""), 0u);
  EXPECT_EQ(append_offset_in_tail("abc"), 3u);
  EXPECT_EQ(append_offset_in_tail("abc\x1a"), 3u);
  // Octal \032 is the same byte as \x1a; a hex escape would take the following b as another digit.
  EXPECT_EQ(append_offset_in_tail("a\032b\032"), 1u);
}

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // with "#" for the stamp text
};

std::string stamp_text() { return std::string(60, 'S') + "\r\n" + std::string(64, 'T'); }

// Where the stamp lands in a log, by what the log holds before.
TEST(CallerLog, AppendRule) {
  // With 127 bytes after it, a mark is the first byte of the 128-byte tail and is found; with 128
  // it lies just outside.
  std::string pad127(127, 'x'), pad128(128, 'y');
  const AppendCase cases[] = {
      {"missing log is created", "<missing>", ""},
      {"empty log", "", ""},
      {"plain text goes at the end", "old\r\n", "old\r\n"},
      {"mark at the end is overwritten", "old\r\n\x1a", "old\r\n"},
      {"first of several marks", "a\032b\032", "a"},
      {"mark as the 128th byte from the end", "\x1a" + pad127, ""},
      {"mark further back stays", "\x1a" + pad128, "\x1a" + pad128},
      {"mark in the middle of the tail cuts nothing off", "ab\032cd", "ab"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.before != "<missing>") dir.write_file("CALLERS.LOG", c.before);
    TestRun t;
    CallerLog log(t.run());
    open_log(t.run(), log, "CALLERS.LOG");
    write_log(t.run(), log, stamp_text());
    close_log(t.run(), log);
    std::string want = c.after + stamp_text();
    // A mark overwritten by a short stamp leaves the old bytes beyond it.
    std::string before = c.before == "<missing>" ? "" : c.before;
    // The stamp is 60 + 2 + 64 = 126 bytes, so a 128-byte log that starts with its mark keeps its
    // last two bytes.
    if (before.size() > want.size()) want += before.substr(want.size());
    EXPECT_EQ(dir.read_file("CALLERS.LOG"), want);
  }
}

TEST(CallerLog, NothingReachesTheFileBeforeClose) {
  TempDir dir;
  dir.write_file("LOG", "old");
  TestRun t;
  CallerLog log(t.run());
  open_log(t.run(), log, "LOG");
  write_log(t.run(), log, "new text");
  EXPECT_EQ(dir.read_file("LOG"), "old");
  close_log(t.run(), log);
  EXPECT_EQ(dir.read_file("LOG"), "oldnew text");
}

TEST(CallerLog, TextBeyondTheBufferIsWrittenInOrder) {
  TempDir dir;
  TestRun t;
  CallerLog log(t.run());
  open_log(t.run(), log, "LOG");
  std::string a(300, 'a'), b(300, 'b');
  write_log(t.run(), log, a);
  write_log(t.run(), log, b);
  close_log(t.run(), log);
  EXPECT_EQ(dir.read_file("LOG"), a + b);
}

// A run that ends while a stamp is still buffered leaves no part of it.
TEST(CallerLog, FailureWritesNoBufferedText) {
  TempDir dir;
  dir.write_file("LOG", "old");
  TestRun t;
  CallerLog log(t.run());
  open_log(t.run(), log, "LOG");
  write_log(t.run(), log, "half a stamp");
  EXPECT_EQ(run_until_end([&] { console::fail(t.run(), 61); }), 61);
  // The log was never closed, so the file must still hold only its old bytes.
  EXPECT_EQ(dir.read_file("LOG"), "old");
}

}  // namespace
}  // namespace stamp
