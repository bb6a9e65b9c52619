// Every file operation of the node table, failed with each error the host
// can give: the run ends with the run error the errno table names, the
// records already in the file stay, and no descriptor is left open.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "nodes/node_table.h"
#include "support/faulty_fs.h"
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
using testing_support::Limits;
using testing_support::run_program_limited;
using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;

const std::string kOne = make_record("C:\\BBS\\NODE1.LOG");
const std::string kTwo = make_record("C:\\BBS\\NODE2.LOG");

// What the setup file must hold after the failure.
enum class After { kRecordsKept, kUnchanged, kEmptyKept };

struct Scenario {
  const char* name;
  FsOp op;
  const char* stored_as;  // the setup file's name on disk
  std::function<void(console::Run&)> body;
  After after = After::kRecordsKept;
  int nth = 1;  // the call of `op` that fails
};

const Scenario kScenarios[] = {
    {"open_existing opens", FsOp::kOpen, "TOLVARIN.SET", [](console::Run& r) { open_existing(r); }},
    {"is_empty takes the size", FsOp::kStatFd, "TOLVARIN.SET",
     [](console::Run& r) {
       open_existing(r);
       is_empty(r);
     }},
    {"open", FsOp::kOpen, "TOLVARIN.SET", [](console::Run& r) { open(r); }},
    {"open takes the lock of the table's users", FsOp::kLock, "TOLVARIN.SET", [](console::Run& r) { open(r); }},
    {"open looks for the name in another case", FsOp::kListDir, "Tolvarin.Set", [](console::Run& r) { open(r); }},
    {"count", FsOp::kStatFd, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       count(r);
     }},
    {"read", FsOp::kPread, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       read(r, 2);
     }},
    {"write of a new record", FsOp::kPwrite, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       write(r, 3, "C:\\BBS\\NODE3.LOG");
     },
     After::kUnchanged},
    {"write over a record", FsOp::kPwrite, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       write(r, 2, "C:\\BBS\\OTHER.LOG");
     },
     After::kUnchanged},
    {"write reads the bytes it replaces", FsOp::kPread, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       write(r, 2, "C:\\BBS\\OTHER.LOG");
     },
     After::kUnchanged},
    {"append takes the lock of adding", FsOp::kLock, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       append(r, "C:\\BBS\\NODE3.LOG", 100);
     },
     After::kUnchanged, 2},
    {"write puts the record on the disk", FsOp::kSync, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       append(r, "C:\\BBS\\NODE3.LOG", 100);
     }},
    {"close after a write", FsOp::kClose, "TOLVARIN.SET",
     [](console::Run& r) {
       open(r);
       write(r, 3, "C:\\BBS\\NODE3.LOG");
       close(r);
     }},
    {"remove", FsOp::kUnlink, "TOLVARIN.SET", [](console::Run& r) { remove(r); }, After::kEmptyKept},
    {"remove opens", FsOp::kOpen, "TOLVARIN.SET", [](console::Run& r) { remove(r); }, After::kEmptyKept},
    {"remove takes the size", FsOp::kStatFd, "TOLVARIN.SET", [](console::Run& r) { remove(r); }, After::kEmptyKept},
    {"remove looks for the name in another case", FsOp::kListDir, "Tolvarin.Set", [](console::Run& r) { remove(r); },
     After::kEmptyKept},
};

void check(const Scenario& s, const Failure& failure) {
  SCOPED_TRACE(std::string(s.name) + ", " + failure.name);
  TempDir dir;
  const std::string before = s.after == After::kEmptyKept ? "" : kOne + kTwo;
  dir.write_file(s.stored_as, before);
  FaultyFileSystem fs;
  // Opening falls back to other access modes and other spellings of the
  // name; a refusal has to meet every attempt to reach the caller.
  bool every_call = s.op == FsOp::kOpen || s.op == FsOp::kListDir;
  fs.add(Fault{s.op, "", s.nth, every_call ? -1 : 1, failure.error, failure.error == 0});
  TestRun t("", &fs);
  fs.name_fd(t.run().console.stdout_fd, "<stdout>");

  EXPECT_EQ(run_until_end([&] { s.body(t.run()); }), failure.run_error);
  EXPECT_GT(fs.struck(), 0);
  EXPECT_TRUE(is_report_of(t.output(), failure.run_error)) << t.output();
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
};

TEST_F(NodeTableHostFaults, SetupFileThatIsADirectory) {
  ASSERT_EQ(mkdir("TOLVARIN.SET", 0755), 0);
  EXPECT_EQ(run_until_end([&] { open_existing(run); }), 75);
  TestRun other;
  EXPECT_EQ(run_until_end([&] { open(other.run()); }), 75);
}

TEST_F(NodeTableHostFaults, FullDiskRefusesTheRecord) {
  ASSERT_EQ(symlink("/dev/full", "TOLVARIN.SET"), 0);
  open(run);
  EXPECT_EQ(count(run), 0);
  EXPECT_EQ(run_until_end([&] { write(run, 1, "C:\\LOG"); }), 61);
  EXPECT_FALSE(nodes::table_file(run).is_open());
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

}  // namespace
}  // namespace nodes
