// The stamp run under failing file operations: each failure ends the run
// with the run error the errno table names, the logs before the failing one
// keep their stamps, the logs after it are left alone, and the log being
// stamped holds its whole stamp or none of it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "nodes/node_table.h"
#include "stamp/stamp_run.h"
#include "support/faulty_fs.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::Failure;
using testing_support::Fault;
using testing_support::FaultyFileSystem;
using testing_support::FsOp;
using testing_support::is_report_of;
using testing_support::kFailures;
using testing_support::kShortWrite;
using testing_support::Limits;
using testing_support::records;
using testing_support::run_program_limited;
using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;

const std::string kLine = "03-07-94 (14:05) SYSTEM REBOOT AT 14:05:09" + std::string(20, ' ') + "\r\n";
const std::string kStamp = kLine + std::string(62, '*') + "\r\n";

const std::string kOneBefore = "first caller\r\n";
const std::string kTwoKept = "second caller\r\n";
const std::string kTwoBefore = kTwoKept + "\x1a";  // the stamp goes over the mark
const std::string kThreeBefore = "third caller\r\n";

// What the second log holds after the run.
enum class Second { kUntouched, kStamped, kNeverCreated };

struct Scenario {
  const char* name;
  Fault fault;  // its errno is filled in from the failure
  std::string second_record = "TWO.LOG";
  bool second_exists = true;
  std::string second_before = kTwoBefore;
  int stamped = 1;  // logs of the three with their whole stamp, in order
  Second second = Second::kUntouched;
  std::string grows_before_lock = {};  // what another writer adds to TWO.LOG as the run opens it
};

std::vector<Scenario> scenarios() {
  // Opening is tried in other access modes and spellings while the host
  // refuses, so a refusal there meets every attempt.
  return {
      {"opening the log", {FsOp::kOpenAt, "TWO.LOG", 1, -1}},
      {"looking for a new log's name", {FsOp::kListDir, "", 1, -1}, "TWO.LOG", false, "", 1, Second::kNeverCreated},
      // Asked only of a log that has grown since it was looked at.
      {"taking the log's size",
       {FsOp::kStatFd, "TWO.LOG"},
       "TWO.LOG",
       true,
       kTwoBefore,
       1,
       Second::kUntouched,
       "new caller\r\n"},
      {"reading the log's tail", {FsOp::kPread, "TWO.LOG"}},
      {"locking the log", {FsOp::kLock, "TWO.LOG"}},
      {"writing at the end from now on", {FsOp::kSetAppend, "TWO.LOG"}},
      {"writing the stamp over the mark", {FsOp::kPwrite, "TWO.LOG"}},
      {"appending the stamp", {FsOp::kWrite, "TWO.LOG"}, "TWO.LOG", true, kTwoKept},
      {"closing the log", {FsOp::kClose, "TWO.LOG"}, "TWO.LOG", true, kTwoBefore, 1, Second::kStamped},
      {"writing to a device", {FsOp::kWriteWithin, "/dev/null"}, "NUL", true, kTwoBefore, 1, Second::kUntouched},
      {"opening the setup file", {FsOp::kOpenAt, "TOLVARIN.SET", 1, -1}, "TWO.LOG", true, kTwoBefore, 0},
      {"locking the setup file", {FsOp::kLock, "TOLVARIN.SET"}, "TWO.LOG", true, kTwoBefore, 0},
      {"taking the setup file's size", {FsOp::kStatFd, "TOLVARIN.SET", 2}, "TWO.LOG", true, kTwoBefore, 0},
      {"counting the records", {FsOp::kStatFd, "TOLVARIN.SET", 3}, "TWO.LOG", true, kTwoBefore, 0},
      {"reading the records", {FsOp::kPread, "TOLVARIN.SET"}, "TWO.LOG", true, kTwoBefore, 0},
      {"closing the setup file at the end",
       {FsOp::kClose, "TOLVARIN.SET"},
       "TWO.LOG",
       true,
       kTwoBefore,
       3,
       Second::kStamped},
  };
}

void check(const Scenario& s, const Failure& failure) {
  SCOPED_TRACE(std::string(s.name) + ", " + failure.name);
  TempDir dir;
  dir.write_file("TOLVARIN.SET", records({"ONE.LOG", s.second_record, "THREE.LOG"}));
  dir.write_file("ONE.LOG", kOneBefore);
  if (s.second_exists) dir.write_file("TWO.LOG", s.second_before);
  dir.write_file("THREE.LOG", kThreeBefore);
  FaultyFileSystem fs;
  Fault fault = s.fault;
  fault.error = failure.error;
  fault.short_write = failure.error == 0;
  fs.add(fault);
  if (!s.grows_before_lock.empty()) fs.grow_before_lock("TWO.LOG", s.grows_before_lock);
  TestRun t("", &fs);
  fs.name_fd(t.run().console.stdout_fd, "<stdout>");

  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), failure.run_error);
  EXPECT_GT(fs.struck(), 0);
  EXPECT_TRUE(is_report_of(t.output(), failure.run_error)) << t.output();
  EXPECT_EQ(fs.open_count(), 0) << "a descriptor was left open";

  EXPECT_EQ(dir.read_file("ONE.LOG"), kOneBefore + (s.stamped >= 1 ? kStamp : ""));
  switch (s.second) {
    case Second::kUntouched:
      if (s.second_exists) {
        EXPECT_EQ(dir.read_file("TWO.LOG"), s.second_before + s.grows_before_lock);
      }
      break;
    case Second::kStamped: EXPECT_EQ(dir.read_file("TWO.LOG"), kTwoKept + kStamp); break;
    case Second::kNeverCreated: EXPECT_FALSE(dir.exists("TWO.LOG")); break;
  }
  EXPECT_EQ(dir.read_file("THREE.LOG"), kThreeBefore + (s.stamped >= 3 ? kStamp : ""));
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), records({"ONE.LOG", s.second_record, "THREE.LOG"}));
}

TEST(StampFaults, EveryOperationWithEveryFailure) {
  for (const Scenario& s : scenarios()) {
    for (const Failure& failure : kFailures) check(s, failure);
    // The part that did reach the file is taken back.
    if (s.fault.op == FsOp::kPwrite || s.fault.op == FsOp::kWrite || s.fault.op == FsOp::kWriteWithin)
      check(s, kShortWrite);
  }
}

// A log that another writer lengthened after the run looked at it, before
// the lock: its mark has left the last 128 bytes, so the stamp is appended
// behind the new text, which stays.
TEST(StampFaults, ALogThatGrewBeforeTheLockIsStampedAtItsNewEnd) {
  TempDir dir;
  const std::string before = std::string(149, 'a') + "\x1a" + std::string(50, 'b');
  std::string grown;
  for (int i = 0; i < 9; ++i) grown += "new caller\r\n";
  dir.write_file("TOLVARIN.SET", records({"ONE.LOG"}));
  dir.write_file("ONE.LOG", before);
  FaultyFileSystem fs;
  fs.grow_before_lock("ONE.LOG", grown);
  TestRun t("", &fs);
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), 0);
  EXPECT_EQ(dir.read_file("ONE.LOG"), before + grown + kStamp);
}

// What the line on standard error says of a stamp cut short: the true
// counts, and "taken back" only when the log is as it was; else where the
// stamp's part stayed and how much of it.
TEST(StampFaults, AShortWriteSaysWhatWasTakenBack) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<Fault> faults;
    std::string reason;
    std::string after;
  };
  const Fault short_append{FsOp::kWrite, "ONE.LOG", 1, 1, 0, true};
  const Fault short_over_mark{FsOp::kPwrite, "ONE.LOG", 1, 1, 0, true};
  const std::string half = kStamp.substr(0, kStamp.size() / 2);
  const Case cases[] = {
      {"an append, cut off again",
       "old\r\n",
       {short_append},
       "only 64 of 128 bytes could be written; taken back",
       "old\r\n"},
      {"an append whose cut fails",
       "old\r\n",
       {short_append, {FsOp::kTruncate, "ONE.LOG", 1, 1, EIO}},
       "only 64 of 128 bytes could be written; taking them back failed (cutting them off failed: 64 bytes stay at "
       "byte 5)",
       "old\r\n" + half},
      {"over the mark, the old bytes put back",
       "old\x1a",
       {short_over_mark},
       "only 64 of 128 bytes could be written; taken back",
       "old\x1a"},
      {"over the mark, the old bytes not put back",
       "old\x1a",
       {short_over_mark, {FsOp::kPwrite, "ONE.LOG", 1, 1, EIO}},  // the next one: the first struck already
       "only 64 of 128 bytes could be written; taking them back failed (putting the old bytes back failed: 64 bytes "
       "stay at byte 3)",
       "old" + half},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"ONE.LOG"}));
    dir.write_file("ONE.LOG", c.before);
    FaultyFileSystem fs;
    for (const Fault& f : c.faults) fs.add(f);
    TestRun t("", &fs);
    EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), host::kDiskFull);
    EXPECT_EQ(t.run().failure_detail, "node 1: ONE.LOG: ONE.LOG: " + c.reason);
    EXPECT_EQ(dir.read_file("ONE.LOG"), c.after);
  }
}

// Standard output that fails while a log is open: the report ends the run
// there, before the stamp that follows the failed print reaches the log.
TEST(StampFaults, FailedOutputEndsTheRunBeforeTheLogChanges) {
  TempDir dir;
  constexpr int kLogs = 60;
  dir.write_file("TOLVARIN.SET", testing_support::numbered_records(kLogs, "LOG"));
  FaultyFileSystem fs;
  TestRun t("", &fs);
  fs.name_fd(t.run().console.stdout_fd, "<stdout>");
  fs.add(Fault{FsOp::kWrite, "<stdout>", 1, 1, EIO});

  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), 57);
  ASSERT_EQ(fs.struck(), 1) << "standard output was never written mid-run";
  int n = 1;
  while (n <= kLogs && dir.read_file("LOG" + std::to_string(n)) == kStamp) ++n;
  ASSERT_LT(n, kLogs) << "the failure did not stop the run";
  // Each node's lines go out before its stamp: the first print fails, so
  // the first log, made for the stamp, goes again.
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(dir.exists("LOG" + std::to_string(n))) << "an empty log was left behind";
  for (int i = n + 1; i <= kLogs; ++i) EXPECT_FALSE(dir.exists("LOG" + std::to_string(i))) << i;
  EXPECT_EQ(fs.open_count(), 0);
}

// Conditions the host makes for real, met by the built program. Root passes
// every permission check, so a run that needs a refusal drops to nobody.
struct HostCase {
  const char* name;
  std::string second_record;
  std::function<void()> prepare;  // runs in the directory
  Limits limits;
  int run_error;
  bool first_stamped;
};

// The sanitizers probe memory through descriptors of their own, so under
// them a run out of descriptors fails before it gets to the log.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

void write_bytes(const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen(name, "w");
  ASSERT_NE(f, nullptr);
  std::fputs(bytes.c_str(), f);
  std::fclose(f);
}

void make_read_only_file(const char* name) {
  std::FILE* f = std::fopen(name, "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(chmod(name, 0444), 0);
}

TEST(StampFaults, HostConditions) {
  const HostCase cases[] = {
      {"a directory where the log should be", "TWO.LOG", [] { ASSERT_EQ(mkdir("TWO.LOG", 0777), 0); }, {}, 75, true},
      {"a path through a regular file", "ONE.LOG\\TWO.LOG", [] {}, {}, 76, true},
      // Files may grow to 1100 bytes: the stamp and the screen text fit,
      // the stamp in TWO.LOG does not.
      {"a full disk", "TWO.LOG", [] { write_bytes("TWO.LOG", std::string(1000, 'x')); }, {false, 0, 1100}, 61, true},
      {"a log the user may not write", "TWO.LOG", [] { make_read_only_file("TWO.LOG"); }, {true, 0}, 75, true},
      {"a new log in a folder the user may not write",
       "RO\\TWO.LOG",
       [] { ASSERT_EQ(mkdir("RO", 0555), 0); },
       {true, 0},
       75,
       true},
      // Room for the setup file and nothing more.
      {"no descriptor left for the log", "TWO.LOG", [] {}, {false, 4}, 67, false},
  };
  for (const HostCase& c : cases) {
    if (c.limits.max_files && kSanitized) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Open to the unprivileged runs, and sticky as /tmp is: a folder anyone
    // may change otherwise is refused to a run as root.
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    dir.write_file("TOLVARIN.SET", records({"ONE.LOG", c.second_record, "THREE.LOG"}));
    for (const char* name : {"ONE.LOG", "THREE.LOG"}) {
      dir.write_file(name, kOneBefore);
      ASSERT_EQ(chmod(name, 0666), 0);
    }
    c.prepare();
    std::string out;
    EXPECT_EQ(run_program_limited(dir.path(), {}, "", c.limits, out), c.run_error) << out;
    EXPECT_TRUE(is_report_of(out, c.run_error)) << out;
    EXPECT_EQ(dir.read_file("ONE.LOG").size(), kOneBefore.size() + (c.first_stamped ? 128 : 0));
    if (c.limits.max_file_size) {
      EXPECT_EQ(dir.read_file("TWO.LOG"), std::string(1000, 'x')) << "a part stamp stayed";
    }
    EXPECT_EQ(dir.read_file("THREE.LOG"), kOneBefore);
  }
}

// The run under an address-space limit from too small to start at all up
// to enough: wherever memory runs out (the loader, the start, the setup
// file, a listing of 20,000 names, the report), the run ends with run error
// 7 and its line on standard error, never by an abort, and no log holds a
// part of a stamp. The stamp run, the dry run and the dialogue's start.
TEST(StampFaults, LackOfMemoryEndsWithItsRunError) {
  // The sanitizers reserve far more address space than any limit here.
  if (kSanitized) GTEST_SKIP() << "under the sanitizers";
  constexpr long long kStep = 256 << 10;
  constexpr long long kMost = 64LL << 20;
  // Below this the kernel cannot even lay out the program's stack.
  constexpr long long kLeast = 1LL << 20;
  constexpr int kNames = 20000;
  TempDir dir;
  ASSERT_EQ(mkdir("BBS", 0755), 0);
  for (int n = 0; n < kNames; ++n) {
    std::string name = "BBS/n" + std::to_string(n);
    ASSERT_EQ(
        n == 0 ? ::close(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)) : link("BBS/n0", name.c_str()), 0);
  }
  dir.write_file("BBS/Node.Log", kOneBefore);
  dir.write_file("TOLVARIN.SET", records({"ONE.LOG", "BBS\\NODE.LOG"}));
  struct Mode {
    const char* name;
    std::vector<std::string> args;
  };
  const Mode modes[] = {{"stamp run", {}}, {"dry run", {"--check"}}, {"dialogue, to its first question", {"/SET"}}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    int out_of_memory = 0;
    long long limit = kLeast;
    for (; limit <= kMost; limit += kStep) {
      dir.write_file("ONE.LOG", kOneBefore);
      dir.write_file("BBS/Node.Log", kOneBefore);
      testing_support::Limits limits;
      limits.max_address_space = limit;
      testing_support::ProgramRun ran = testing_support::run_built(dir.path(), mode.args, limits);
      SCOPED_TRACE("RLIMIT_AS " + std::to_string(limit) + ": status " + std::to_string(ran.status) + "\n" + ran.out +
                   ran.err);
      if (ran.status == 127) continue;  // the loader could not map the program
      for (const char* log : {"ONE.LOG", "BBS/Node.Log"}) {
        size_t size = dir.read_file(log).size();
        EXPECT_TRUE(size == kOneBefore.size() || size == kOneBefore.size() + 128) << log;
      }
      if (ran.status == 0) break;
      ASSERT_EQ(ran.status, 7);
      ++out_of_memory;
      EXPECT_NE(ran.err.find("tolvarin: out of memory\n"), std::string::npos);
      // Once the run is under way, the report is made as for any failure.
      if (!ran.out.empty() && mode.args.empty()) {
        EXPECT_TRUE(is_report_of(ran.out, 7)) << ran.out;
      }
    }
    EXPECT_LE(limit, kMost) << "never enough memory";
    EXPECT_GT(out_of_memory, 0) << "memory never ran out between the loader and a whole run";
  }
}

}  // namespace
}  // namespace stamp
