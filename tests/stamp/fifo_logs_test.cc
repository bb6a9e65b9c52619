// A FIFO for a log. The dry run never opens it, so a reader waiting for a
// writer is not woken and sent away with nothing; whether someone reads it
// is told where it can be seen. The stamp run opens it once, for writing
// alone, and writes each stamp in one write, so a reader that reads until
// its writers are gone gets every stamp.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/run_error.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::Launch;
using testing_support::ProgramRun;
using testing_support::records;
using testing_support::run_built;
using testing_support::stamps_after;
using testing_support::start_program;
using testing_support::TempDir;
using testing_support::wait_program;

ProgramRun run_in(const TempDir& dir, const std::vector<std::string>& args) { return run_built(dir.path(), args); }

// `cat` reading the FIFO into `into`, as a reader that reads until its
// writers are gone.
pid_t start_cat(const std::string& fifo, const std::string& into) {
  pid_t pid = fork();
  if (pid == 0) {
    int out = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::dup2(out, 1) < 0) _exit(127);
    ::execlp("cat", "cat", fifo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool still_runs(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

// Waits, bounded, for `pid` to end; its status, or -1 when it did not.
int end_of(pid_t pid, int within_ms) {
  for (int waited = 0; waited < within_ms; ++waited) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

constexpr const char* kCannotKnow = "whether a process reads it cannot be known before the stamp is written";

// Nobody reads it: the dry run cannot know that (a reader may come, or
// wait in its open where no process list shows it); the stamp run finds
// out at once.
TEST(FifoLogs, NobodyReadsIt) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("FIFO.LOG", 0644), 0);
  dir.write_file("TOLVARIN.SET", records({"FIFO.LOG"}));
  ProgramRun check = run_in(dir, {"--check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find(kCannotKnow), std::string::npos) << check.out;
  ProgramRun stamp = run_in(dir, {});
  EXPECT_EQ(stamp.status, host::kDeviceUnavailable) << stamp.out << stamp.err;
  EXPECT_NE(stamp.err.find("a FIFO that no process reads"), std::string::npos) << stamp.err;
}

// `cat` waits in its open for a writer: the dry run leaves it waiting. Once
// it reads, the dry run names it. Then stamp runs one after another each
// deliver one whole stamp, and `cat` gets them all.
TEST(FifoLogs, ACatReadingItGetsEveryStamp) {
  constexpr int kRuns = 1000;
  TempDir dir;
  ASSERT_EQ(::mkfifo("FIFO.LOG", 0644), 0);
  dir.write_file("TOLVARIN.SET", records({"FIFO.LOG"}));
  const std::string got = dir.path() + "/got";
  pid_t cat = start_cat(dir.path() + "/FIFO.LOG", got);
  ASSERT_GT(cat, 0);

  ProgramRun check = run_in(dir, {"--check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find(kCannotKnow), std::string::npos) << check.out;
  EXPECT_TRUE(still_runs(cat)) << "--check woke the reader and sent it away";

  // A writer of the test's own keeps `cat` reading between the runs.
  int keep = ::open((dir.path() + "/FIFO.LOG").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(keep, 0);
  const std::string named = "which process " + std::to_string(cat) + " reads";
  bool seen = false;
  for (int tries = 0; tries < 2000 && !seen; ++tries) {
    seen = run_in(dir, {"--check"}).out.find(named) != std::string::npos;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(seen) << "--check did not name the reader";

  Launch launch;
  launch.dir = dir.path();
  int failed = 0;
  for (int run = 0; run < kRuns; ++run) failed += wait_program(start_program(launch)) != 0;
  EXPECT_EQ(failed, 0);
  ::close(keep);
  EXPECT_EQ(end_of(cat, 10000), 0) << "cat did not end once its writers were gone";
  EXPECT_EQ(stamps_after(dir.read_file("got"), ""), kRuns) << "stamps lost or torn";
}

}  // namespace
}  // namespace stamp
