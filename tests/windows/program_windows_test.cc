// tolvarin.exe as a sysop runs it: the stamp run at boot over a small tree
// of caller logs, with the bytes on disk checked, and the dialogue scripted
// through redirected standard input.
#include <gtest/gtest.h>

#include <string>

#include "launch_windows.h"
#include "support/logs.h"
#include "support/prompts.h"

namespace {

using testing_support::is_stamp;
using testing_support::kStampSize;
using testing_support::record;
using testing_support::records;
using testing_support::stamped;
using windows_testing::Ran;
using windows_testing::run_tolvarin;
using windows_testing::ScratchFolder;
using namespace testing_support::prompts;

// A log of a node that went down: its text, then the end-of-file mark and
// the padding some BBSes leave after it.
const std::string kMarkedLog = "CALLER ONE\r\n\x1a";
const std::string kPaddedLog = "CALLER TWO\r\n\x1a\x1a\x1a\x1a";
const std::string kPlainLog = "CALLER THREE\r\n";

// The one stamp of a run, read from the log the run created.
std::string stamp_of(const ScratchFolder& tree, const std::string& created) {
  std::string log = tree.read(created);
  EXPECT_EQ(log.size(), kStampSize);
  EXPECT_TRUE(is_stamp(log, 0)) << log;
  return log;
}

// Drive C: in a folder, as an emulator keeps it: the logs in every case,
// one missing, and NUL.
TEST(StampRun, StampsEveryLogOfAnEmulatorsDrive) {
  ScratchFolder tree;
  tree.write("drive_c/bbs/node1/callers.log", kMarkedLog);
  tree.write("drive_c/BBS/NODE2/CALLERS.LOG", kPaddedLog);
  tree.write("drive_c/Bbs/Node3/Callers.Log", kPlainLog);
  tree.write("drive_c/bbs/node4/keep.txt", "");
  tree.write("TOLVARIN.SET", records({"C:\\BBS\\NODE1\\CALLERS.LOG", "C:\\BBS\\NODE2\\CALLERS.LOG",
                                      "\\BBS\\NODE3\\CALLERS.LOG", "C:\\BBS\\NODE4\\CALLERS.LOG", "NUL"}));

  Ran ran = run_tolvarin(tree.path(), {}, "", "C=" + (tree.path() / "drive_c").string());
  ASSERT_EQ(ran.status, 0) << ran.out;

  // The missing log is made under its name as written.
  std::string stamp = stamp_of(tree, "drive_c/bbs/node4/CALLERS.LOG");
  EXPECT_EQ(tree.read("drive_c/bbs/node1/callers.log"), stamped(kMarkedLog, stamp));
  EXPECT_EQ(tree.read("drive_c/bbs/node1/callers.log"), "CALLER ONE\r\n" + stamp);
  EXPECT_EQ(tree.read("drive_c/BBS/NODE2/CALLERS.LOG"), "CALLER TWO\r\n" + stamp);
  EXPECT_EQ(tree.read("drive_c/Bbs/Node3/Callers.Log"), kPlainLog + stamp);
  EXPECT_NE(ran.out.find("Printing to C:\\BBS\\NODE2\\CALLERS.LOG..."), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("Printing to NUL..."), std::string::npos) << ran.out;
}

// Without TOLVARIN_DRIVES a DOS path is the host's own path, and a
// relative one lies in the current folder.
TEST(StampRun, DosPathsAreNativePaths) {
  ScratchFolder tree;
  tree.write("logs/node1.log", kMarkedLog);
  std::string native = (tree.path() / "LOGS" / "NODE1.LOG").string();
  tree.write("TOLVARIN.SET", records({native, "LOGS\\NODE2.LOG"}));

  Ran ran = run_tolvarin(tree.path(), {}, "");
  ASSERT_EQ(ran.status, 0) << ran.out;
  std::string stamp = stamp_of(tree, "logs/NODE2.LOG");
  EXPECT_EQ(tree.read("logs/node1.log"), "CALLER ONE\r\n" + stamp);
}

// A log whose folder is missing ends the run with its error, and the
// logs before it keep their stamps.
TEST(StampRun, AMissingFolderEndsTheRunWithItsError) {
  ScratchFolder tree;
  tree.write("TOLVARIN.SET", records({"FIRST.LOG", "NOWHERE\\NODE2.LOG"}));
  Ran ran = run_tolvarin(tree.path(), {}, "");
  EXPECT_NE(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("Path not found"), std::string::npos) << ran.out;
  stamp_of(tree, "FIRST.LOG");
}

// A boot task has no console: a log named CON is a device that is not
// there, as CON is without a terminal on Linux.
TEST(StampRun, ConWithoutAConsoleIsDeviceUnavailable) {
  ScratchFolder tree;
  tree.write("TOLVARIN.SET", records({"CON"}));
  Ran ran = run_tolvarin(tree.path(), {}, "");
  EXPECT_EQ(ran.status, 68) << ran.out;
  EXPECT_NE(ran.out.find("Device unavailable"), std::string::npos) << ran.out;
}

TEST(ScriptedDialogue, WritesTheRecordsTyped) {
  ScratchFolder tree;
  Ran ran = run_tolvarin(tree.path(), {"/SET"}, "n\rc:\\bbs\\callers.log\ry\r");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, kMultiNode + "N" + kSinglePath + "C:\\BBS\\CALLERS.LOG" + kConfirm + "Y");
  EXPECT_EQ(tree.read("TOLVARIN.SET"), record("C:\\BBS\\CALLERS.LOG"));
}

TEST(ScriptedDialogue, AddsAndListsNodes) {
  ScratchFolder tree;
  tree.write("TOLVARIN.SET", records({"C:\\NODE1.LOG"}));
  Ran ran = run_tolvarin(tree.path(), {"/set"}, "y\ra\rc:\\node2.log\rl\r\rq\rq\r");
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(tree.read("TOLVARIN.SET"), records({"C:\\NODE1.LOG", "C:\\NODE2.LOG"}));
  EXPECT_NE(ran.out.find("Caller's Log #2: C:\\NODE2.LOG"), std::string::npos) << ran.out;
}

}  // namespace
