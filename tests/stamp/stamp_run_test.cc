#include "stamp/stamp_run.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "console/screen.h"
#include "support/faulty_fs.h"
#include "support/logs.h"
#include "support/pty.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::records;
using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;

const std::string kLine = "03-07-94 (14:05) SYSTEM REBOOT AT 14:05:09" + std::string(20, ' ');
const std::string kStars(62, '*');
const std::string kStamp = kLine + "\r\n" + kStars + "\r\n";
const std::string kMissingMessage = "Sorry, cannot find setup file.  Please re-run program with the '/SET' option.\r\n";

std::string shown(const std::string& path) {
  return "Printing to " + path + "...\r\n" + kLine + "\r\n" + kStars + "\r\n";
}

class StampRun : public ::testing::Test {
 protected:
  TempDir dir;
  TestRun t;

  int run() {
    return run_until_end([&] { stamp_run(t.run()); });
  }
};

TEST_F(StampRun, StampsEveryLogInNodeOrder) {
  dir.write_file("TOLVARIN.SET", records({"NODE1.LOG", "  node2.log  "}));
  dir.write_file("node1.log", "first caller\r\n\x1a");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read_file("node1.log"), "first caller\r\n" + kStamp);
  EXPECT_EQ(dir.read_file("node2.log"), kStamp);
  EXPECT_FALSE(dir.exists("NODE1.LOG"));
  EXPECT_EQ(t.output(), shown("NODE1.LOG") + shown("node2.log"));
}

TEST_F(StampRun, MissingSetupFileIsReportedAndLeftMissing) {
  EXPECT_EQ(run(), kMissingSetupStatus);
  EXPECT_EQ(t.output(), kMissingMessage);
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

TEST_F(StampRun, EmptySetupFileIsDeleted) {
  dir.write_file("tolvarin.set", "");
  EXPECT_EQ(run(), kMissingSetupStatus);
  EXPECT_EQ(t.output(), kMissingMessage);
  EXPECT_FALSE(dir.exists("tolvarin.set"));
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

TEST_F(StampRun, PartialRecordOnlyStampsNothing) {
  dir.write_file("TOLVARIN.SET", std::string(49, 'X'));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(t.output(), "");
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), std::string(49, 'X'));
}

TEST_F(StampRun, SetupFileNameIsMatchedWithoutRegardToCase) {
  dir.write_file("Tolvarin.Set", records({"LOG"}));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read_file("LOG"), kStamp);
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

TEST_F(StampRun, RecordOfSpacesStopsTheRunAtThatNode) {
  dir.write_file("TOLVARIN.SET", records({"ONE", "", "THREE"}));
  EXPECT_EQ(run(), 52);
  EXPECT_EQ(dir.read_file("ONE"), kStamp);
  EXPECT_FALSE(dir.exists("THREE"));
  std::string out = t.output();
  ASSERT_EQ(out.substr(0, shown("ONE").size()), shown("ONE"));
  std::string report = out.substr(shown("ONE").size());
  EXPECT_TRUE(std::regex_match(report, std::regex("\r\nBad file name or number in module TOLVARIN at address "
                                                  "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << report;
}

struct FailCase {
  const char* path;
  int error;
};

TEST_F(StampRun, PathFailuresGiveTheirRunErrors) {
  dir.write_file("plain", "x");
  const FailCase cases[] = {
      {"NOWHERE\\LOG", 76}, {"LOG*", 64}, {"C:\\A:B", 64}, {"E:\\LOG", 68}, {"PLAIN\\LOG", 76}, {".", 75},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.path);
    TestRun run_one;
    dir.write_file("TOLVARIN.SET", records({c.path}));
    EXPECT_EQ(run_until_end([&] { stamp_run(run_one.run()); }), c.error);
  }
}

TEST_F(StampRun, LongRecordPathsAreUsedWhole) {
  std::string name(50, 'N');
  dir.write_file("TOLVARIN.SET", name + records({"SECOND"}));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read_file(name), kStamp);
  EXPECT_EQ(dir.read_file("SECOND"), kStamp);
}

// On a terminal each node's three lines are drawn before the screen is
// cleared for the next, and the run ends on a blank screen.
TEST(StampRunOnTerminal, ShowsEachStampBeforeClearingIt) {
  testing_support::TempDir dir;
  dir.write_file("TOLVARIN.SET", records({"ONE", "TWO"}));
  testing_support::TerminalRun t;
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), 0);
  std::string shown;
  ASSERT_TRUE(t.pty().settle(shown));
  // The second node's frame differs from the first only in its path, and
  // only that is drawn; the end erases the rest of the screen.
  size_t one = shown.find("Printing to ONE...");
  ASSERT_NE(one, std::string::npos) << shown;
  size_t stamp = shown.find("SYSTEM REBOOT AT", one);
  ASSERT_NE(stamp, std::string::npos) << shown;
  size_t two = shown.find("TWO", stamp);
  ASSERT_NE(two, std::string::npos) << shown;
  EXPECT_EQ(shown.find("SYSTEM REBOOT AT", two), std::string::npos) << "the same stamp drawn again";
  EXPECT_NE(shown.find("\x1b[J", two), std::string::npos) << shown;
  EXPECT_TRUE(console::is_blank(t.run().console.screen));
}

// Records in another case than the names on disk: each directory is listed
// once per run, and twice more for a log the run makes there (just before
// it is made and just before it is named, under the folder's lock), and a
// log the run created is found again by a later record in another case
// instead of being created twice.
TEST(StampRunListings, EachDirectoryIsListedOncePerRun) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.path() + "/bbs");
  dir.write_file("bbs/node1.log", "one\r\n");
  dir.write_file("bbs/node2.log", "two\r\n");
  dir.write_file("TOLVARIN.SET", records({"BBS\\NODE1.LOG", "BBS\\NODE2.LOG", "BBS\\NEW.LOG", "bbs\\new.log"}));
  testing_support::FaultyFileSystem fs;
  TestRun t("", &fs);
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), 0);
  EXPECT_EQ(dir.read_file("bbs/node1.log"), "one\r\n" + kStamp);
  EXPECT_EQ(dir.read_file("bbs/node2.log"), "two\r\n" + kStamp);
  EXPECT_EQ(dir.read_file("bbs/NEW.LOG"), kStamp + kStamp);
  auto entries = std::filesystem::directory_iterator(dir.path() + "/bbs");
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 3) << "a log made twice";
  const auto& listed = fs.listed();
  EXPECT_LE(std::count(listed.begin(), listed.end(), "."), 1) << "the working directory listed again";
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "bbs"), 3) << "bbs listed again";
}

// One folder written two ways, relative and from the root: a log created
// through one spelling is found through the other instead of being created
// a second time in another case.
TEST(StampRunListings, AFolderSpelledTwoWaysSharesItsListing) {
  testing_support::TempDir dir;
  std::string absolute = "C:" + dir.path() + "/CALLERS.LOG";
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  ASSERT_LE(absolute.size(), 50u) << "the scratch folder's path is too long for a record";
  dir.write_file("TOLVARIN.SET", records({"OTHER.LOG", absolute, "callers.log"}));
  TestRun t;
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), 0);
  EXPECT_EQ(dir.read_file("CALLERS.LOG"), kStamp + kStamp);
  EXPECT_FALSE(dir.exists("callers.log")) << "a second log made in another case";
}

// The work of a walk is bounded: a listing past the run's deadline, and a
// path whose links open more folders than one walk may keep, end the run
// at that record with their reason instead of paying for it at every later
// record.
TEST(StampRunBounds, AWalkEndsAtItsBounds) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    int total_ms;  // the run's deadline for all its waits
    int run_error;
    const char* reason;
  };
  auto folder_of_mixed_case = [](const TempDir& dir) {
    std::filesystem::create_directory(dir.path() + "/BBS");
    dir.write_file("BBS/Node.Log", "x");
  };
  const Case cases[] = {
      {"a listing within the deadline", folder_of_mixed_case, 30000, 0, ""},
      {"a listing once the deadline has passed", folder_of_mixed_case, 0, 24, "the run's time limit ran out"},
      {"links that open hundreds of folders",
       [](const TempDir& dir) {
         // Every "a/.." is two more folders to open: BBS stands for 300.
         std::filesystem::create_directory(dir.path() + "/a");
         std::string target;
         for (int i = 0; i < 150; ++i) target += "a/../";
         target += "a";
         ASSERT_EQ(symlink(target.c_str(), "BBS"), 0);
         dir.write_file("a/Node.Log", "x");
       },
       30000, 75, "the path leads through more than 256 folders (links within links); refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    dir.write_file("TOLVARIN.SET", records({"BBS\\NODE.LOG", "BBS\\NODE.LOG", "BBS\\NODE.LOG"}));
    TestRun t;
    t.run().waits.total_ms = c.total_ms;
    EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), c.run_error);
    if (c.run_error == 0) continue;
    EXPECT_NE(t.run().failure_detail.find(std::string("node 1: BBS\\NODE.LOG: ")), std::string::npos)
        << t.run().failure_detail;
    EXPECT_NE(t.run().failure_detail.find(c.reason), std::string::npos) << t.run().failure_detail;
    EXPECT_FALSE(dir.exists("NODE.LOG"));
    EXPECT_FALSE(dir.exists("BBS/NODE.LOG"));
  }
}

}  // namespace
}  // namespace stamp
