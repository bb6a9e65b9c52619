// Caller logs that other processes use while a stamp run goes on: stamp runs
// started at the same moment, a node appending, a process that keeps a lock,
// a pipe nobody drains, standard descriptors closed or failing. Whatever
// happens, every log holds its own bytes and whole stamps only.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "host/run_error.h"
#include "nodes/node_table.h"
#include "stamp/caller_log.h"
#include "stamp/stamp_run.h"
#include "support/faulty_fs.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::Gate;
using testing_support::hold_lock;
using testing_support::is_report_of;
using testing_support::is_stamp;
using testing_support::kStampSize;
using testing_support::Launch;
using testing_support::Limits;
using testing_support::LockStyle;
using testing_support::run_until_end;
using testing_support::stamps_after;
using testing_support::start_program;
using testing_support::TempDir;
using testing_support::TestRun;
using testing_support::wait_program;

// A stamp run of the built program in `dir`.
Launch stamp_run_in(const TempDir& dir) {
  Launch launch;
  launch.dir = dir.path();
  return launch;
}

std::string log_name(int n) { return "LOG" + std::to_string(n) + ".TXT"; }

// A setup file of `count` logs, each holding `before`.
void write_logs(const TempDir& dir, int count, const std::string& before) {
  std::string table;
  for (int n = 1; n <= count; ++n) {
    table += nodes::make_record(log_name(n));
    dir.write_file(log_name(n), before);
  }
  dir.write_file("TOLVARIN.SET", table);
}

// ---------------------------------------------------------------------------
// Stamp runs started at the same moment, as a boot unit and a cron line may

struct RaceCase {
  const char* name;
  std::string before;  // what each log holds
  std::string kept;    // what stays of it in front of the stamps
  int runs;
};

TEST(SharedLogs, RunsStartedTogetherEachLeaveOneWholeStamp) {
  constexpr int kLogs = 100;
  constexpr int kRepetitions = 30;
  const RaceCase cases[] = {
      {"logs without a mark", "caller\r\n", "caller\r\n", 2},
      {"logs ending in the mark", "caller\r\n\x1a", "caller\r\n", 2},
      {"a mark with bytes behind it", "caller\r\n\032junk", "caller\r\n", 3},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int rep = 0; rep < kRepetitions; ++rep) {
      TempDir dir;
      write_logs(dir, kLogs, c.before);
      Gate gate;
      std::vector<pid_t> runs;
      runs.reserve(size_t(c.runs));
      for (int r = 0; r < c.runs; ++r) runs.push_back(start_program(stamp_run_in(dir), &gate));
      gate.release();
      for (pid_t pid : runs) ASSERT_EQ(wait_program(pid), 0);
      for (int n = 1; n <= kLogs; ++n)
        ASSERT_EQ(stamps_after(dir.read_file(log_name(n)), c.kept), c.runs) << log_name(n) << ", repetition " << rep;
    }
  }
}

// A node appends its lines with O_APPEND while stamp runs go on: no line is
// lost or cut, and every run leaves one whole stamp between them.
TEST(SharedLogs, ANodeAppendingMeanwhileLosesNothing) {
  constexpr int kLines = 100000;
  constexpr size_t kLineSize = 11;
  TempDir dir;
  write_logs(dir, 1, "");
  pid_t node = fork();
  if (node == 0) {
    int fd = ::open((dir.path() + "/" + log_name(1)).c_str(), O_WRONLY | O_APPEND);
    char line[16];
    for (int i = 0; i < kLines; ++i) {
      std::snprintf(line, sizeof line, "N%08d\r\n", i);
      if (::write(fd, line, kLineSize) != ssize_t(kLineSize)) _exit(1);
    }
    _exit(0);
  }
  int runs = 0;
  int status = 0;
  while (waitpid(node, &status, WNOHANG) == 0) {
    ASSERT_EQ(wait_program(start_program(stamp_run_in(dir))), 0);
    ++runs;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string log = dir.read_file(log_name(1));
  int next_line = 0, stamps = 0;
  for (size_t at = 0; at < log.size();) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "N%08d\r\n", next_line);
    if (log.compare(at, kLineSize, expected) == 0) {
      ++next_line;
      at += kLineSize;
    } else {
      ASSERT_TRUE(is_stamp(log, at)) << "neither line " << next_line << " nor a stamp at byte " << at;
      ++stamps;
      at += kStampSize;
    }
  }
  EXPECT_EQ(next_line, kLines);
  EXPECT_EQ(stamps, runs);
  RecordProperty("stamp_runs", runs);
}

// ---------------------------------------------------------------------------
// A lock another process keeps

TEST(SharedLogs, ALockKeptPastTheWaitIsASharingViolation) {
  for (LockStyle style : {LockStyle::kOpenFile, LockStyle::kProcess}) {
    TempDir dir;
    dir.write_file("LOG", "old\r\n");
    pid_t holder = hold_lock(dir.path() + "/LOG", style, -1);
    ASSERT_GT(holder, 0) << "the holder never took the lock";
    TestRun t;
    CallerLog log(t.run());
    t.run().waits.each_ms = 100;
    EXPECT_EQ(run_until_end([&] { open_log(t.run(), log, "LOG"); }), host::kPermissionDenied);
    EXPECT_TRUE(is_report_of(t.output(), host::kPermissionDenied)) << t.output();
    kill(holder, SIGKILL);
    wait_program(holder);
    EXPECT_EQ(dir.read_file("LOG"), "old\r\n");
  }
}

TEST(SharedLogs, ALockGivenBackWithinTheWaitIsWaitedFor) {
  TempDir dir;
  dir.write_file("LOG", "old\r\n\x1a");
  pid_t holder = hold_lock(dir.path() + "/LOG", LockStyle::kOpenFile, 150);
  ASSERT_GT(holder, 0) << "the holder never took the lock";
  TestRun t;
  CallerLog log(t.run());
  open_log(t.run(), log, "LOG");
  write_log(t.run(), log, std::string(kStampSize, 's'));
  close_log(t.run(), log);
  EXPECT_EQ(wait_program(holder), 0);
  EXPECT_EQ(dir.read_file("LOG"), "old\r\n" + std::string(kStampSize, 's'));
}

// All the waits of one run share one limit: logs whose locks are each given
// back within the wait for one log still end the run once the run's own
// limit has passed, at the log it was waiting for.
TEST(SharedLogs, AllWaitsOfARunShareOneLimit) {
  TempDir dir;
  dir.write_file("TOLVARIN.SET", testing_support::numbered_records(3, "LOG"));
  std::vector<pid_t> holders;
  for (int n = 1; n <= 3; ++n) {
    dir.write_file("LOG" + std::to_string(n), "");
    holders.push_back(hold_lock(dir.path() + "/LOG" + std::to_string(n), LockStyle::kOpenFile, 1000 * n));
  }
  TestRun t;
  // Each lock comes back 1 s after the one before, within the 1.5 s each
  // wait may take; the run's 2.5 s pass half a second before the third, with
  // half a second to spare for a slow start.
  t.run().waits.each_ms = 1500;
  t.run().waits.total_ms = 2500;
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), host::kPermissionDenied) << t.output();
  EXPECT_EQ(t.run().failure_detail, "node 3: LOG3: LOG3: another process holds it locked");
  for (pid_t holder : holders) wait_program(holder);
  EXPECT_EQ(dir.read_file("LOG1").size(), kStampSize);
  EXPECT_EQ(dir.read_file("LOG2").size(), kStampSize);
  EXPECT_EQ(dir.read_file("LOG3"), "");
}

// A record that names the setup file itself is refused, and the setup file
// keeps its records: stamped, it would read as records in every later run.
// The run's own lock on the setup file does not meet the log's (that would
// be a sharing violation, 70): the refusal is the file's own.
TEST(SharedLogs, ARecordNamingTheSetupFileIsRefused) {
  TempDir dir;
  const std::string table = nodes::make_record("LOG") + nodes::make_record("tolvarin.set");
  dir.write_file("TOLVARIN.SET", table);
  TestRun t;
  t.run().waits.each_ms = 100;
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), host::kPathFileAccessError) << t.output();
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), table);
  EXPECT_EQ(stamps_after(dir.read_file("LOG"), ""), 1);
  EXPECT_EQ(t.run().failure_detail, "node 2: tolvarin.set: TOLVARIN.SET: the setup file itself, not a log");
}

// The built program itself gives up on a lock that is never given back: a
// boot does not hang on it.
TEST(SharedLogs, TheProgramGivesUpOnALockNeverGivenBack) {
  TempDir dir;
  write_logs(dir, 2, "old\r\n");
  pid_t holder = hold_lock(dir.path() + "/" + log_name(2), LockStyle::kProcess, -1);
  ASSERT_GT(holder, 0) << "the holder never took the lock";
  std::string out;
  EXPECT_EQ(testing_support::run_program(dir.path(), {}, "", out), host::kPermissionDenied) << out;
  EXPECT_TRUE(is_report_of(out, host::kPermissionDenied)) << out;
  kill(holder, SIGKILL);
  wait_program(holder);
  EXPECT_EQ(stamps_after(dir.read_file(log_name(1)), "old\r\n"), 1);
  EXPECT_EQ(dir.read_file(log_name(2)), "old\r\n");
}

// ---------------------------------------------------------------------------
// A pipe whose reader does not drain it

// A FIFO named `name` with a reader that reads nothing, filled to the brim.
// Returns the reader's and the filler's descriptors.
std::pair<int, int> full_fifo(const TempDir& dir, const std::string& name) {
  std::string path = dir.path() + "/" + name;
  EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  std::string chunk(4096, 'f');
  while (::write(filler, chunk.data(), chunk.size()) > 0) {
  }
  return {reader, filler};
}

TEST(SharedLogs, APipeThatTakesNothingIsADeviceTimeout) {
  TempDir dir;
  auto [reader, filler] = full_fifo(dir, "PIPE");
  dir.write_file("TOLVARIN.SET", nodes::make_record("PIPE") + nodes::make_record("NEXT.LOG"));
  TestRun t;
  t.run().waits.each_ms = 100;
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), host::kDeviceTimeout);
  EXPECT_TRUE(is_report_of(t.output(), host::kDeviceTimeout)) << t.output();
  EXPECT_FALSE(dir.exists("NEXT.LOG"));
  ::close(reader);
  ::close(filler);
}

TEST(SharedLogs, TheProgramGivesUpOnAPipe) {
  TempDir dir;
  auto [reader, filler] = full_fifo(dir, "PIPE");
  dir.write_file("TOLVARIN.SET", nodes::make_record("PIPE"));
  std::string out;
  EXPECT_EQ(testing_support::run_program(dir.path(), {}, "", out), host::kDeviceTimeout) << out;
  ::close(reader);
  ::close(filler);
}

// ---------------------------------------------------------------------------
// Short writes

// A log that reaches the size limit during its stamp is cut back to what it
// held, and the run ends with "Disk full".
TEST(SharedLogs, AStampCutShortByTheSizeLimitIsTakenBack) {
  const std::string near_limit(950, 'x');
  const std::string marked = std::string(900, 'y') + "\x1a" + std::string(40, 'z');
  for (const std::string& before : {near_limit, marked}) {
    TempDir dir;
    dir.write_file("TOLVARIN.SET",
                   nodes::make_record("ONE.LOG") + nodes::make_record("TWO.LOG") + nodes::make_record("THREE.LOG"));
    dir.write_file("ONE.LOG", "");
    dir.write_file("TWO.LOG", before);
    std::string out;
    Limits limits;
    limits.max_file_size = 1000;
    EXPECT_EQ(testing_support::run_program_limited(dir.path(), {}, "", limits, out), host::kDiskFull) << out;
    EXPECT_EQ(stamps_after(dir.read_file("ONE.LOG"), ""), 1);
    EXPECT_EQ(dir.read_file("TWO.LOG"), before);
    EXPECT_FALSE(dir.exists("THREE.LOG"));
  }
}

// ---------------------------------------------------------------------------
// Standard descriptors

// Closed at start, each of them: no file of the program takes its place, so
// the screen text cannot go into the setup file or a log.
TEST(SharedLogs, ClosedStandardDescriptorsTakeNoFilesPlace) {
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE("closed: " + std::to_string(closed.size()) + " from " + std::to_string(closed[0]));
    TempDir dir;
    write_logs(dir, 3, "old\r\n");
    std::string table = dir.read_file("TOLVARIN.SET");
    Launch launch = stamp_run_in(dir);
    launch.closed = closed;
    EXPECT_EQ(wait_program(start_program(launch)), 0);
    EXPECT_EQ(dir.read_file("TOLVARIN.SET"), table);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(stamps_after(dir.read_file(log_name(n)), "old\r\n"), 1) << n;
  }
}

// Standard output that cannot take the text: the run ends at the first
// print that fails, before the change that follows it.
TEST(SharedLogs, AFailedPrintEndsTheRunBeforeTheNextChange) {
  struct Case {
    const char* name;
    bool empty_table;
  };
  for (const Case& c : {Case{"the logs", false}, Case{"an empty setup file", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.empty_table)
      dir.write_file("TOLVARIN.SET", "");
    else
      write_logs(dir, 3, "old\r\n");
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Launch launch = stamp_run_in(dir);
    launch.stdout_fd = full;
    EXPECT_EQ(wait_program(start_program(launch)), host::kDiskFull);
    ::close(full);
    EXPECT_TRUE(dir.exists("TOLVARIN.SET")) << "removed after the message failed";
    for (int n = 1; n <= 3 && !c.empty_table; ++n) EXPECT_EQ(dir.read_file(log_name(n)), "old\r\n") << n;
  }
}

}  // namespace
}  // namespace stamp
