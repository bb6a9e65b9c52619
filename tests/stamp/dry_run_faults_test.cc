// A fault in the steps the stamp run and the dry run share (what they ask of
// the setup file before its first record, the walk to a log and the checks
// of what it finds) ends both alike: the same run error, at the same record. Each fault is injected once into each
// ending, on the same tree, in-process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "dos/drives.h"
#include "stamp/check_run.h"
#include "stamp/stamp_run.h"
#include "support/faulty_fs.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::Fault;
using testing_support::FaultyFileSystem;
using testing_support::FsOp;
using testing_support::kFailures;
using testing_support::records;
using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;

struct Ending {
  int status = -1;
  int node = 0;  // the record it failed at; 0: none named
  int struck = 0;
};

// Three records, the second in a folder of its own: its name there differs
// in case from the record's, so that finding it takes the folder's listing;
// LINK.LOG is a link of root's to it.
void make_tree(const TempDir& dir, const std::string& second) {
  dir.write_file("TOLVARIN.SET", records({"ONE.LOG", second, "THREE.LOG"}));
  dir.write_file("ONE.LOG", "first caller\r\n");
  ASSERT_EQ(mkdir("SUB", 0755), 0);
  dir.write_file("SUB/Two.Log", "second caller\r\n");
  ASSERT_EQ(symlink("SUB/Two.Log", "LINK.LOG"), 0);
  dir.write_file("THREE.LOG", "third caller\r\n");
}

Ending stamp_ending(const std::string& second, const Fault& fault) {
  TempDir dir;
  make_tree(dir, second);
  FaultyFileSystem fs;
  fs.add(fault);
  TestRun t("", &fs);
  fs.name_fd(t.run().console.stdout_fd, "<stdout>");
  Ending end;
  end.status = run_until_end([&] { stamp_run(t.run()); });
  std::smatch m;
  static const std::regex kNode("^node ([0-9]+): ");
  if (std::regex_search(t.run().failure_detail, m, kNode)) end.node = std::stoi(m[1]);
  end.struck = fs.struck();
  return end;
}

Ending dry_ending(const std::string& second, const Fault& fault) {
  TempDir dir;
  make_tree(dir, second);
  FaultyFileSystem fs;
  fs.add(fault);
  int err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string out;
  Ending end;
  end.status = check_run(fs, dos::DriveMap::standard(), out, err);
  ::close(err);
  std::smatch m;
  static const std::regex kLine("(^|\n)([0-9]+)\t[^\n]*\trun error ");
  if (std::regex_search(out, m, kLine)) end.node = std::stoi(m[2]);
  end.struck = fs.struck();
  return end;
}

TEST(DryRunFaults, AFaultInTheSharedStepEndsBothAlike) {
  const bool root = geteuid() == 0;
  struct Row {
    const char* name;
    std::string second;  // the second record
    Fault fault;         // its errno filled in from each failure
    bool root_only = false;
    int node = 2;  // the record both fail at; 0: the setup file
  };
  const Row rows[] = {
      // Refused opens are tried again in other ways: every one is refused.
      {"opening the log's folder", "SUB\\TWO.LOG", {FsOp::kOpenAt, "SUB", 1, -1}},
      // As root, an entry in a folder of root's is looked at as it stands.
      {"looking the log up", "SUB\\TWO.LOG", {root ? FsOp::kStatAt : FsOp::kLookUp, "SUB/", 1, -1}},
      {"listing the log's folder", "SUB\\TWO.LOG", {FsOp::kListDir, "SUB"}},
      {"asking about the log's folder", "SUB\\TWO.LOG", {FsOp::kStatFd, "SUB"}, true},
      {"reading a link of root's", "LINK.LOG", {FsOp::kReadLink, "LINK.LOG"}, true},
      // Before the first record: the size and owner of the setup file.
      {"asking about the setup file", "SUB\\TWO.LOG", {FsOp::kStatFd, "TOLVARIN.SET", 1, -1}, false, 0},
  };
  for (const Row& row : rows) {
    if (row.root_only && !root) continue;
    for (const auto& failure : kFailures) {
      SCOPED_TRACE(std::string(row.name) + ", " + failure.name);
      Fault fault = row.fault;
      fault.error = failure.error;
      Ending run = stamp_ending(row.second, fault);
      Ending dry = dry_ending(row.second, fault);
      EXPECT_GT(run.struck, 0);
      EXPECT_GT(dry.struck, 0);
      EXPECT_NE(run.status, 0);
      EXPECT_EQ(dry.status, run.status);
      EXPECT_EQ(run.node, row.node);
      EXPECT_EQ(dry.node, run.node);
    }
  }
}

}  // namespace
}  // namespace stamp
