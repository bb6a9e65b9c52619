// Every file operation of the node table, failed with each error the host
// can give: the run ends with the run error the errno table names, the
// records already in the file stay, and no descriptor is left open.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "nodes/node_table.h"
#include "support/faulty_fs.h"
#include "support/launch.h"
#include "support/test_run.h"

namespace nodes {
namespace {

using testing_support::Failure;
using testing_support::Fault;
using testing_support::FaultyFileSystem;
using testing_support::FsOp;
using testing_support::is_report_of;
using testing_support::kFailures;
using testing_support::kShortWrite;
using testing_support::Launch;
using testing_support::Limits;
using testing_support::memory_file;
using testing_support::read_all;
using testing_support::run_program_limited;
using testing_support::run_until_end;
using testing_support::start_program;
using testing_support::TempDir;
using testing_support::TestRun;
using testing_support::wait_program;

const std::string kOne = make_record("C:\\BBS\\NODE1.LOG");
const std::string kTwo = make_record("C:\\BBS\\NODE2.LOG");

// What the setup file must hold after the failure.
enum class After { kRecordsKept, kUnchanged, kEmptyKept };

struct Scenario {
  const char* name;
  FsOp op;
  const char* stored_as;  // the setup file's name on disk
  std::function<void(console::Run&, Table&)> body;
  After after = After::kRecordsKept;
  int nth = 1;  // the call of `op` that fails
};

const Scenario kScenarios[] = {
    {"open_existing opens", FsOp::kOpenAt, "TOLVARIN.SET", [](console::Run& r, Table& t) { open_existing(r, t); }},
    {"is_empty takes the size", FsOp::kStatFd, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open_existing(r, t);
       is_empty(r, t);
     }},
    {"open", FsOp::kOpenAt, "TOLVARIN.SET", [](console::Run& r, Table& t) { open(r, t); }},
    {"open takes the lock of the table's users", FsOp::kLock, "TOLVARIN.SET",
     [](console::Run& r, Table& t) { open(r, t); }},
    {"open looks for the name in another case", FsOp::kListDir, "Tolvarin.Set",
     [](console::Run& r, Table& t) { open(r, t); }},
    {"count", FsOp::kStatFd, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       count(r, t);
     }},
    {"read", FsOp::kPread, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       read(r, t, 2);
     }},
    {"write of a new record", FsOp::kPwrite, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       write(r, t, 3, "C:\\BBS\\NODE3.LOG");
     },
     After::kUnchanged},
    {"write over a record", FsOp::kPwrite, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       write(r, t, 2, "C:\\BBS\\OTHER.LOG");
     },
     After::kUnchanged},
    {"write reads the bytes it replaces", FsOp::kPread, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       write(r, t, 2, "C:\\BBS\\OTHER.LOG");
     },
     After::kUnchanged},
    {"append takes the lock of adding", FsOp::kLock, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       append(r, t, "C:\\BBS\\NODE3.LOG", 100);
     },
     After::kUnchanged, 2},
    {"write puts the record on the disk", FsOp::kSync, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       append(r, t, "C:\\BBS\\NODE3.LOG", 100);
     }},
    {"close after a write", FsOp::kClose, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       write(r, t, 3, "C:\\BBS\\NODE3.LOG");
       close(r, t);
     }},
    {"the run's end closes the table", FsOp::kClose, "TOLVARIN.SET",
     [](console::Run& r, Table& t) {
       open(r, t);
       count(r, t);
       console::end_program(r);
     }},
    {"remove", FsOp::kUnlink, "TOLVARIN.SET", [](console::Run& r, Table& t) { remove(r, t); }, After::kEmptyKept},
    {"remove opens", FsOp::kOpenAt, "TOLVARIN.SET", [](console::Run& r, Table& t) { remove(r, t); }, After::kEmptyKept},
    {"remove takes the size", FsOp::kStatFd, "TOLVARIN.SET", [](console::Run& r, Table& t) { remove(r, t); },
     After::kEmptyKept},
    {"remove looks for the name in another case", FsOp::kListDir, "Tolvarin.Set",
     [](console::Run& r, Table& t) { remove(r, t); }, After::kEmptyKept},
};

void check(const Scenario& s, const Failure& failure) {
  SCOPED_TRACE(std::string(s.name) + ", " + failure.name);
  TempDir dir;
  const std::string before = s.after == After::kEmptyKept ? "" : kOne + kTwo;
  dir.write_file(s.stored_as, before);
  FaultyFileSystem fs;
  // Opening falls back to other access modes and other spellings of the
  // name; a refusal has to meet every attempt to reach the caller.
  bool every_call = s.op == FsOp::kOpenAt || s.op == FsOp::kListDir;
  fs.add(Fault{s.op, "", s.nth, every_call ? -1 : 1, failure.error, failure.error == 0});
  TestRun t("", &fs);
  fs.name_fd(t.run().console.stdout_fd, "<stdout>");

  Table table(t.run());
  EXPECT_EQ(run_until_end([&] { s.body(t.run(), table); }), failure.run_error);
  EXPECT_GT(fs.struck(), 0);
  EXPECT_TRUE(is_report_of(t.output(), failure.run_error)) << t.output();
  // The line on standard error names the setup file, or the folder it was
  // looked for in, with the host's reason; no node is blamed.
  const std::string& told = t.run().failure_detail;
  const std::string reason = std::strerror(failure.error ? failure.error : ENOSPC);
  EXPECT_TRUE(told == std::string(s.stored_as) + ": " + reason || told == ".: " + reason) << told;
  EXPECT_EQ(fs.open_count(), 0) << "a descriptor was left open";
  ASSERT_TRUE(dir.exists(s.stored_as));
  std::string after = dir.read_file(s.stored_as);
  if (s.after != After::kRecordsKept) {
    EXPECT_EQ(after, before) << "the failed change left a trace";
  }
  EXPECT_EQ(after.substr(0, 100), before) << "a record already stored was lost";
  if (std::string_view(s.name) == "close after a write") {
    EXPECT_EQ(after.substr(100), make_record("C:\\BBS\\NODE3.LOG")) << "the record written before the close";
  }
}

TEST(NodeTableFaults, EveryOperationWithEveryFailure) {
  for (const Scenario& s : kScenarios) {
    for (const Failure& failure : kFailures) check(s, failure);
    if (s.op == FsOp::kPwrite) check(s, kShortWrite);
  }
}

// Conditions the host makes itself, without the fault layer.
class NodeTableHostFaults : public ::testing::Test {
 protected:
  TempDir dir;
  TestRun t;
  console::Run& run = t.run();
  Table table{run};
};

// A lock that another process keeps on the setup file is waited for, then
// named as the reason.
TEST_F(NodeTableHostFaults, SetupFileLockedByAnotherProcess) {
  dir.write_file("TOLVARIN.SET", kOne);
  int other = ::open("TOLVARIN.SET", O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &whole), 0);
  run.waits.each_ms = 0;
  EXPECT_EQ(run_until_end([&] { open_existing(run, table); }), 70);
  EXPECT_EQ(run.failure_detail, "TOLVARIN.SET: another process holds it locked");
  ::close(other);
}

TEST_F(NodeTableHostFaults, SetupFileThatIsADirectory) {
  ASSERT_EQ(mkdir("TOLVARIN.SET", 0755), 0);
  EXPECT_EQ(run_until_end([&] { open_existing(run, table); }), 75);
  TestRun other;
  Table other_table(other.run());
  EXPECT_EQ(run_until_end([&] { open(other.run(), other_table); }), 75);
}

TEST_F(NodeTableHostFaults, FullDiskRefusesTheRecord) {
  ASSERT_EQ(symlink("/dev/full", "TOLVARIN.SET"), 0);
  open(run, table);
  EXPECT_EQ(count(run, table), 0);
  EXPECT_EQ(run_until_end([&] { write(run, table, 1, "C:\\LOG"); }), 61);
  EXPECT_FALSE(table.file.is_open());
}

// A setup file the user may only read: the host refuses read-write and
// write-only access for real. Root passes every permission check, so the
// run then drops to nobody.
class ReadOnlySetupFile : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    dir.write_file("TOLVARIN.SET", make_record("NODE1.LOG"));
    dir.write_file("NODE1.LOG", "");
    ASSERT_EQ(chmod("TOLVARIN.SET", 0444), 0);
    ASSERT_EQ(chmod("NODE1.LOG", 0666), 0);
  }
};

TEST_F(ReadOnlySetupFile, StillServesTheStampRun) {
  std::string out;
  EXPECT_EQ(run_program_limited(dir.path(), {}, "", Limits{true, 0}, out), 0) << out;
  EXPECT_EQ(dir.read_file("NODE1.LOG").size(), 128u);
}

TEST_F(ReadOnlySetupFile, RefusesTheDialoguesWrite) {
  std::string out;
  EXPECT_EQ(run_program_limited(dir.path(), {"/SET"}, "N\rNEW.LOG\rY\r", Limits{true, 0}, out), 75) << out;
  EXPECT_TRUE(is_report_of(out, 75)) << out;
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), make_record("NODE1.LOG"));
}

// The built program under conditions the host makes itself: each failure of
// the setup file ends with its run error, the report as it always was, and
// one line on standard error that names the file and the host's reason.
TEST(SetupFileTrouble, StandardErrorNamesTheFileAndTheReason) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::vector<std::string> args;
    std::string input;
    int run_error;
    std::string err;
  };
  const Case cases[] = {
      {"a directory",
       [](const TempDir&) { ASSERT_EQ(mkdir("TOLVARIN.SET", 0755), 0); },
       {},
       "",
       75,
       "tolvarin: TOLVARIN.SET: Is a directory\n"},
      {"a directory, for the dialogue",
       [](const TempDir&) { ASSERT_EQ(mkdir("tolvarin.set", 0755), 0); },
       {"/SET"},
       "N\rNEW.LOG\rY\r",
       75,
       "tolvarin: tolvarin.set: Is a directory\n"},
      {"unreadable",
       [](const TempDir& dir) {
         dir.write_file("TOLVARIN.SET", kOne);
         ASSERT_EQ(chmod("TOLVARIN.SET", 0), 0);
       },
       {},
       "",
       75,
       "tolvarin: TOLVARIN.SET: Permission denied\n"},
      {"a folder that refuses changes, for the dialogue",
       [](const TempDir& dir) { ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0); },
       {"/SET"},
       "N\rNEW.LOG\rY\r",
       75,
       "tolvarin: TOLVARIN.SET: Permission denied\n"},
      {"a full disk under the dialogue's write",
       [](const TempDir&) { ASSERT_EQ(symlink("/dev/full", "TOLVARIN.SET"), 0); },
       {"/SET"},
       "N\rNEW.LOG\rY\r",
       61,
       "tolvarin: TOLVARIN.SET: No space left on device\n"},
      {"a file that may only be written, for the dialogue's list",
       [](const TempDir& dir) {
         dir.write_file("TOLVARIN.SET", kOne);
         ASSERT_EQ(chmod("TOLVARIN.SET", 0200), 0);
         ASSERT_EQ(chown("TOLVARIN.SET", testing_support::kNobody, testing_support::kNobody), 0);
       },
       {"/SET"},
       "Y\rL\r",
       75,
       "tolvarin: TOLVARIN.SET: it can only be written: reading it was refused\n"},
      {"a file the dialogue may only read",
       [](const TempDir& dir) {
         dir.write_file("TOLVARIN.SET", kOne);
         ASSERT_EQ(chmod("TOLVARIN.SET", 0444), 0);
       },
       {"/SET"},
       "N\rNEW.LOG\rY\r",
       75,
       "tolvarin: TOLVARIN.SET: it can only be read: writing to it was refused\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Root passes every permission check: the run is made as nobody, in a
    // folder nobody may change only where the case says so.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    c.prepare(dir);
    Launch launch;
    launch.dir = dir.path();
    launch.args = c.args;
    launch.limits.unprivileged = true;
    launch.stdin_fd = memory_file(c.input);
    launch.stdout_fd = memory_file("");
    launch.stderr_fd = memory_file("");
    EXPECT_EQ(wait_program(start_program(launch)), c.run_error);
    EXPECT_TRUE(is_report_of(read_all(launch.stdout_fd), c.run_error));
    EXPECT_EQ(read_all(launch.stderr_fd), c.err);
    for (int fd : {launch.stdin_fd, launch.stdout_fd, launch.stderr_fd}) ::close(fd);
  }
}

}  // namespace
}  // namespace nodes
