// The built program driven from a file of keystrokes, as a sysop would
// script it: standard input and output redirected, no terminal. The
// transcript is exactly what the dialogue prints, with the line ends the
// fit rule inserts (the locates act on the screen only).
#include <gtest/gtest.h>

#include <string>

#include "support/logs.h"
#include "support/test_run.h"

namespace {

using testing_support::run_program;
using testing_support::TempDir;

const std::string kFirst = "Are you running a MULTI-NODE system (Y/N/Q)? ";
const std::string kSinglePath = "Path of your CALLER's log? ";
const std::string kConfirm = "Is this correct (Y/N/Q)? ";
const std::string kMenu = "Do you wish to: Add, Edit a record, List records or Quit? ";
const std::string kEditNumber = "Enter node number to edit -> ";
const std::string kCurrent = "Current data: ";
const std::string kNewData = "Enter new data: ";
const std::string kEnd = "Press <ENTER> to continue...";
const std::string kPause = "Press enter to continue..";
const std::string kRefused = "Sorry, you cannot add anymore nodes.";
const std::string kNl = "\r\n";

std::string add_prompt(int n) { return "Path of CALLER's log #" + std::to_string(n) + "? "; }

using testing_support::record;

std::string records(int count, const std::string& prefix) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += record(prefix + std::to_string(i));
  return bytes;
}

class Dialogue : public ::testing::Test {
 protected:
  TempDir dir;
  std::string out;

  int run(const std::string& keys) { return run_program(dir.path(), {"/SET"}, keys, out); }
  std::string setup_file() { return dir.read_file("TOLVARIN.SET"); }
};

TEST_F(Dialogue, SingleNodeConfirmed) {
  EXPECT_EQ(run("n\rc:\\bbs\\callers.log\ry\r"), 0);
  // The path prompt fits behind the first answer; the confirmation fits
  // behind the wrapped path.
  EXPECT_EQ(out, kFirst + "N" + kSinglePath + "C:\\BBS\\CALLERS.LOG" + kConfirm + "Y");
  EXPECT_EQ(setup_file(), record("C:\\BBS\\CALLERS.LOG"));
}

TEST_F(Dialogue, SingleNodeRewritesRecordOneOnly) {
  dir.write_file("TOLVARIN.SET", records(3, "OLD"));
  EXPECT_EQ(run("N\rNEW\rY\r"), 0);
  EXPECT_EQ(setup_file(), record("NEW") + record("OLD2") + record("OLD3"));
}

TEST_F(Dialogue, SingleNodeConfirmationAnswers) {
  // "N" asks the first question again, "Q" ends without writing. The
  // confirmation no longer fits behind the path in column 76.
  EXPECT_EQ(run("N\rA\rN\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + "N" + kSinglePath + "A" + kNl + kConfirm + "N" + kFirst + "Q");
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

TEST_F(Dialogue, SingleNodeEmptyConfirmationGoesToTheMenu) {
  EXPECT_EQ(run("N\rA\r\rQ\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + "N" + kSinglePath + "A" + kNl + kConfirm + kNl + kMenu + "Q" + kNl + kFirst + "Q");
}

TEST_F(Dialogue, AddListAndQuit) {
  EXPECT_EQ(run("Y\rA\rnode1.log\rA\rnode2.log\rL\r\rQ\rQ\r"), 0);
  std::string want = kFirst + "Y" + kNl + kMenu + "A" + kNl + add_prompt(1) + "NODE1.LOG" + kNl +  //
                     kMenu + "A" + kNl + add_prompt(2) + "NODE2.LOG" + kNl +                        //
                     kMenu + "L" + kNl + "Caller's Log #1: NODE1.LOG" + kNl +                       //
                     "Caller's Log #2: NODE2.LOG" + kNl + kEnd + kNl +                              //
                     kMenu + "Q" + kNl + kFirst + "Q";
  EXPECT_EQ(out, want);
  EXPECT_EQ(setup_file(), record("NODE1.LOG") + record("NODE2.LOG"));
}

TEST_F(Dialogue, EditARecord) {
  dir.write_file("TOLVARIN.SET", records(2, "LOG"));
  EXPECT_EQ(run("Y\rE\r2\rnew2\rQ\rQ\r"), 0);
  std::string want = kFirst + "Y" + kNl + kMenu + "E" + kNl + kEditNumber + "2" + kNl +  //
                     kCurrent + record("LOG2") + kNl + kNewData + "NEW2" +               //
                     kMenu + "Q" + kNl + kFirst + "Q";
  EXPECT_EQ(out, want);
  EXPECT_EQ(setup_file(), record("LOG1") + record("NEW2"));
}

TEST_F(Dialogue, EditAboveTheCountOrNodeZeroGoesToTheFirstQuestion) {
  dir.write_file("TOLVARIN.SET", records(2, "LOG"));
  const char* numbers[] = {"3", "", "0", "00"};
  for (const char* n : numbers) {
    SCOPED_TRACE(n);
    EXPECT_EQ(run(std::string("Y\rE\r") + n + "\rQ\r"), 0);
    EXPECT_EQ(out, kFirst + "Y" + kNl + kMenu + "E" + kNl + kEditNumber + n + kFirst + "Q");
    EXPECT_EQ(setup_file(), records(2, "LOG"));
  }
}

TEST_F(Dialogue, EmptyFirstAnswerOnTheFirstPassGoesToTheMenu) {
  EXPECT_EQ(run("\rQ\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + kNl + kMenu + "Q" + kNl + kFirst + "Q");
}

TEST_F(Dialogue, EmptyFirstAnswerAfterAQuitAsksAgain) {
  EXPECT_EQ(run("Y\rQ\r\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + "Y" + kNl + kMenu + "Q" + kNl + kFirst + kNl + kFirst + "Q");
}

TEST_F(Dialogue, AddIsRefusedAtOneHundredRecords) {
  dir.write_file("TOLVARIN.SET", records(100, "L"));
  EXPECT_EQ(run("Y\rA\rQ\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + "Y" + kNl + kMenu + "A" + kNl + kRefused + kNl + kMenu + "Q" + kNl + kFirst + "Q");
  EXPECT_EQ(setup_file(), records(100, "L"));
}

TEST_F(Dialogue, AddAtNinetyNineWritesRecordOneHundred) {
  dir.write_file("TOLVARIN.SET", records(99, "L"));
  EXPECT_EQ(run("Y\rA\rlast\rQ\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + "Y" + kNl + kMenu + "A" + kNl + add_prompt(100) + "LAST" + kNl + kMenu + "Q" + kNl +
                     kFirst + "Q");
  EXPECT_EQ(setup_file(), records(99, "L") + record("LAST"));
}

TEST_F(Dialogue, ListPausesBeforeEveryRecordAfterTheFirstPage) {
  dir.write_file("TOLVARIN.SET", records(25, "P"));
  EXPECT_EQ(run("Y\rL\r" + std::string(3, ' ') + "Q\rQ\r"), 0);
  // The first record fits behind the menu answer, and each later one
  // behind its pause text.
  std::string want = kFirst + "Y" + kNl + kMenu + "L";
  for (int i = 1; i <= 23; ++i) want += "Caller's Log #" + std::to_string(i) + ": P" + std::to_string(i) + kNl;
  want += kPause + "Caller's Log #24: P24" + kNl;
  want += kPause + "Caller's Log #25: P25" + kNl + kEnd + kNl;
  want += kMenu + "Q" + kNl + kFirst + "Q";
  EXPECT_EQ(out, want);
}

TEST_F(Dialogue, EmptyTableListsNothingAndWaitsForNothing) {
  EXPECT_EQ(run("Y\rL\rQ\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + "Y" + kNl + kMenu + "L" + kNl + kMenu + "Q" + kNl + kFirst + "Q");
  EXPECT_EQ(setup_file(), "");  // the list opened, and so created, the table
}

TEST_F(Dialogue, EndOfInputEndsNormally) {
  dir.write_file("TOLVARIN.SET", records(1, "KEEP"));
  EXPECT_EQ(run("Y\rA\rhalf"), 0);
  EXPECT_EQ(out, kFirst + "Y" + kNl + kMenu + "A" + kNl + add_prompt(2) + "HALF");
  EXPECT_EQ(setup_file(), records(1, "KEEP"));
}

TEST_F(Dialogue, FieldFiltersAndEditsAnswers) {
  // "x" is not in the set and is ignored; a key past the full field is
  // dropped with a tone; Backspace erases with 29, 32, 29, and a second one
  // on the empty field prints nothing. The erase after the path's last
  // column no longer fits on its row.
  EXPECT_EQ(run("xnY\b\bNN\rAB\bC\rQ\r"), 0);
  EXPECT_EQ(out, kFirst + "N" + "\x1d \x1d" + "N" + kSinglePath + "AB" + kNl + "\x1d \x1d" "C" + kConfirm + "Q");
}

class StampProgram : public ::testing::Test {
 protected:
  TempDir dir;
  std::string out;
};

TEST_F(StampProgram, StampsAndReportsOnStandardOutput) {
  dir.write_file("TOLVARIN.SET", record("ONE.LOG") + record("MISSING\\TWO.LOG"));
  EXPECT_EQ(run_program(dir.path(), {}, "", out), 76);
  std::string log = dir.read_file("ONE.LOG");
  ASSERT_EQ(log.size(), 128u);
  EXPECT_EQ(log.substr(17, 17), "SYSTEM REBOOT AT ");
  EXPECT_EQ(out.substr(0, 25), "Printing to ONE.LOG...\r\n" + log.substr(0, 1));
  EXPECT_NE(out.find("\r\nPath not found in module TOLVARIN at address "), std::string::npos);
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);  // no console, no key wait
}

TEST_F(StampProgram, MissingSetupFileExitsWith53) {
  EXPECT_EQ(run_program(dir.path(), {"anything"}, "", out), 53);
  EXPECT_EQ(out, "Sorry, cannot find setup file.  Please re-run program with the '/SET' option.\r\n");
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

TEST_F(StampProgram, SetupOptionFollowedByTextIsAStampRun) {
  dir.write_file("TOLVARIN.SET", record("LOG"));
  EXPECT_EQ(run_program(dir.path(), {"/SET", ""}, "", out), 0);
  EXPECT_EQ(dir.read_file("LOG").size(), 128u);
}

}  // namespace
