// tolvarin.exe as a sysop runs it: the stamp run at boot over a small tree
// of caller logs, with the bytes on disk checked, and the dialogue scripted
// through redirected standard input.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/outcome.h"
#include "launch_windows.h"
#include "support/logs.h"
#include "support/prompts.h"

namespace {

using testing_support::is_stamp;
using testing_support::kStampSize;
using testing_support::record;
using testing_support::records;
using testing_support::stamped;
using windows_testing::HeldFile;
using windows_testing::Ran;
using windows_testing::run_tolvarin;
using windows_testing::ScratchFolder;
using windows_testing::system_words;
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

// The names in a folder as the system spells them, in UTF-8.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A record's code page 437 letters (82h é, 90h É, 8Eh Ä, 9Ah Ü) name the
// files with those letters in Unicode: found in any case, on the way and
// at the end, and created as written.
TEST(StampRun, CodePage437LettersNameUnicodeFiles) {
  ScratchFolder tree;
  tree.write("café.log", kPlainLog);
  tree.write("dirä/keep.txt", "");
  tree.write("TOLVARIN.SET", records({"CAF\x90.LOG", "DIR\x8e\\NODE2.LOG",
                                      "\x9a"
                                      "BER.LOG"}));

  Ran checked = run_tolvarin(tree.path(), {"--check"}, "");
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("append at the end (byte 14)"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("create the log"), std::string::npos) << checked.out;

  Ran ran = run_tolvarin(tree.path(), {}, "");
  ASSERT_EQ(ran.status, 0) << ran.out;
  std::string stamp = stamp_of(tree, "dirä/NODE2.LOG");
  EXPECT_EQ(tree.read("café.log"), kPlainLog + stamp);
  EXPECT_EQ(stamp_of(tree, "ÜBER.LOG"), stamp);
  std::vector<std::string> names = names_in(tree.path());
  EXPECT_TRUE(has(names, "ÜBER.LOG")) << "created under the name as written";
  EXPECT_TRUE(has(names, "café.log")) << "no second log in another case";
  EXPECT_FALSE(has(names, "CAFÉ.LOG"));
}

// Host paths are Windows paths in the line that names a failure and in
// the dry run's list, with Windows' own words for why.
TEST(StampRun, HostPathsAreWindowsPathsWithWindowsWords) {
  ScratchFolder tree;
  tree.write("drive_c/sub/keep.txt", "");
  tree.write("drive_c/TOLVARIN.SET", records({"SUB\\B.LOG", "C:\\SUB\\C.LOG", "C:\\BBS\\NODE2\\CALLERS.LOG"}));
  const std::string root = (tree.path() / "drive_c").string();

  Ran checked = run_tolvarin(tree.path() / "drive_c", {"--check"}, "", "C=" + root);
  EXPECT_EQ(checked.status, 76) << checked.out;
  EXPECT_NE(checked.out.find("\tSUB\\B.LOG\tcreate the log"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("\t" + root + "\\SUB\\C.LOG\tcreate the log"), std::string::npos) << checked.out;

  Ran ran = run_tolvarin(tree.path() / "drive_c", {}, "", "C=" + root);
  EXPECT_EQ(ran.status, 76) << ran.out;
  const std::string words = system_words(ERROR_PATH_NOT_FOUND);
  ASSERT_FALSE(words.empty());
  EXPECT_NE(ran.out.find("node 3: C:\\BBS\\NODE2\\CALLERS.LOG: " + root + "\\BBS: " + words + "\n"), std::string::npos)
      << ran.out;
  EXPECT_EQ(ran.out.find("No such file or directory"), std::string::npos) << ran.out;
}

// A drive letter with no drive behind it is a device that is not there,
// as an unmapped drive is on DOS and Linux.
TEST(StampRun, ADriveThatIsNotThereIsDeviceUnavailable) {
  DWORD drives = GetLogicalDrives();
  char letter = 'Z';
  while (letter > 'D' && (drives & (1u << (letter - 'A')))) --letter;
  ASSERT_FALSE(drives & (1u << (letter - 'A'))) << "every drive letter is taken";
  ScratchFolder tree;
  tree.write("TOLVARIN.SET", records({std::string(1, letter) + ":\\BBS\\CALLERS.LOG"}));
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    Ran ran = run_tolvarin(tree.path(), args, "");
    EXPECT_EQ(ran.status, 68) << ran.out;
    EXPECT_NE(ran.out.find("Device unavailable"), std::string::npos) << ran.out;
  }
}

// Another program holds the log open for reading and lets nobody else
// write it: waited for like a lock, and 70 once it keeps it past the wait.
TEST(StampRun, ALogOpenInAnotherProgramIsWaitedFor) {
  ScratchFolder tree;
  tree.write("NODE1.LOG", kPlainLog);
  tree.write("TOLVARIN.SET", records({"NODE1.LOG"}));
  {
    HeldFile held(tree.path() / "NODE1.LOG", 1000);
    ASSERT_TRUE(held.held());
    Ran ran = run_tolvarin(tree.path(), {}, "");
    ASSERT_EQ(ran.status, 0) << ran.out;
  }
  const std::string once = tree.read("NODE1.LOG");
  EXPECT_EQ(once.size(), kPlainLog.size() + kStampSize);

  HeldFile held(tree.path() / "NODE1.LOG", 0);
  ASSERT_TRUE(held.held());
  Ran checked = run_tolvarin(tree.path(), {"--check"}, "");
  EXPECT_EQ(checked.status, 70) << checked.out;
  EXPECT_NE(checked.out.find(host::kOpenByOthersWords), std::string::npos) << checked.out;
  Ran ran = run_tolvarin(tree.path(), {}, "");
  EXPECT_EQ(ran.status, 70) << ran.out;
  EXPECT_NE(ran.out.find(std::string("NODE1.LOG: ") + host::kOpenByOthersWords), std::string::npos) << ran.out;
  EXPECT_EQ(tree.read("NODE1.LOG"), once);
}

TEST(ScriptedDialogue, WritesTheRecordsTyped) {
  ScratchFolder tree;
  Ran ran = run_tolvarin(tree.path(), {"/SET"}, "n\rc:\\bbs\\callers.log\ry\r");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, kMultiNode + "N" + kSinglePath + "C:\\BBS\\CALLERS.LOG" + kConfirm + "Y");
  EXPECT_EQ(tree.read("TOLVARIN.SET"), record("C:\\BBS\\CALLERS.LOG"));
}

// A code page 437 letter typed in the dialogue (a script is code page 437
// bytes, as on Linux) is stored as its byte, and the stamp run makes the
// log under the Unicode name.
TEST(ScriptedDialogue, StoresCodePage437LettersThatTheStampRunFinds) {
  ScratchFolder tree;
  tree.write("caf\u00e9/keep.txt", "");
  Ran ran = run_tolvarin(tree.path(), {"/SET"}, "n\rcaf\x82\\caf\x82.log\ry\r");
  ASSERT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(tree.read("TOLVARIN.SET"), record("CAF\x82\\CAF\x82.LOG"));
  Ran stamped_run = run_tolvarin(tree.path(), {}, "");
  ASSERT_EQ(stamped_run.status, 0) << stamped_run.out;
  stamp_of(tree, "caf\u00e9/CAF\u00e9.LOG");
  EXPECT_TRUE(has(names_in(tree.path() / std::filesystem::u8path("caf\u00e9")), "CAF\u00e9.LOG"));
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
