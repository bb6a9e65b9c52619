// The built program driven from a file of keystrokes, as a sysop would
// script it: standard input and output redirected, no terminal; the golden
// transcripts of the kit's scripted dialogues.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/dialogues.h"
#include "support/logs.h"
#include "support/prompts.h"
#include "support/test_run.h"

namespace {

using testing_support::numbered_records;
using testing_support::record;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::transcript_cases;
using testing_support::TranscriptCase;
using namespace testing_support::prompts;

// Each case gets a fresh directory, and the checks are EXPECTs, so one bad transcript does not
// stop the cases after it.
TEST(Dialogue, Transcripts) {
  for (const TranscriptCase& c : transcript_cases()) {
    SCOPED_TRACE(std::string(c.name) + ", keys " + c.keys);
    TempDir dir;
    // Without `before` the dialogue starts with no setup file at all.
    if (c.before) dir.write_file("TOLVARIN.SET", *c.before);
    std::string out;
    EXPECT_EQ(run_program(dir.path(), {"/SET"}, c.keys, out), 0);
    EXPECT_EQ(out, c.transcript);
    if (c.after) {
      EXPECT_EQ(dir.read_file("TOLVARIN.SET"), *c.after);
    }
    // Apart from `after`, because absence needs its own check; a case that sets neither says
    // nothing about the file.
    if (c.after_missing) {
      EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
    }
  }
}

class StampProgram : public ::testing::Test {
 protected:
  TempDir dir;
  std::string out;
};

TEST_F(StampProgram, StampsAndReportsOnStandardOutput) {
  // The first node can be stamped and the second cannot, as its directory does not exist, so one
  // run shows both the stamp and the error.
  dir.write_file("TOLVARIN.SET", record("ONE.LOG") + record("MISSING\\TWO.LOG"));
  EXPECT_EQ(run_program(dir.path(), {}, "", out), 76);
  std::string log = dir.read_file("ONE.LOG");
  ASSERT_EQ(log.size(), 128u);
  EXPECT_EQ(log.substr(17, 17), "SYSTEM REBOOT AT ");
  // The message is 24 characters with its line end; the 25th is the stamp's first, so the stamp
  // follows with nothing between.
  EXPECT_EQ(out.substr(0, 25), "Printing to ONE.LOG...\r\n" + log.substr(0, 1));
  EXPECT_NE(out.find("\r\nPath not found in module TOLVARIN at address "), std::string::npos);
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);  // no console, no key wait
}

TEST_F(StampProgram, MissingSetupFileExitsWith53) {
  EXPECT_EQ(run_program(dir.path(), {"anything"}, "", out), 53);
  EXPECT_EQ(out, "Sorry, cannot find setup file.  Please re-run program with the '/SET' option.\r\n");
  // The failed run must not leave a new setup file behind.
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

TEST_F(StampProgram, SetupOptionFollowedByTextIsAStampRun) {
  dir.write_file("TOLVARIN.SET", record("LOG"));
  // Exit status 0 and exactly one 128-byte stamp show that the node was stamped once, although the
  // first argument is /SET.
  EXPECT_EQ(run_program(dir.path(), {"/SET", ""}, "", out), 0);
  EXPECT_EQ(dir.read_file("LOG").size(), 128u);
}

}  // namespace
