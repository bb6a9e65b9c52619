// Logs the run makes, and logs it may not read. Runs racing on one missing
// log, and nodes making it in another case, end with one file; a new log is
// seen only with its stamp where the file system has unnamed files, and
// where it has none the log stays as it was made, with whatever a node put
// in it; a log the run may write but not read is refused, by --check too.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/run_error.h"
#include "stamp/stamp_run.h"
#include "support/faulty_fs.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::Fault;
using testing_support::FaultyFileSystem;
using testing_support::FsOp;
using testing_support::Gate;
using testing_support::kNobody;
using testing_support::Launch;
using testing_support::Limits;
using testing_support::ProgramRun;
using testing_support::records;
using testing_support::run_built;
using testing_support::run_until_end;
using testing_support::stamps_after;
using testing_support::start_program;
using testing_support::TempDir;
using testing_support::TestRun;
using testing_support::wait_program;

const std::string& kStamp = testing_support::kScriptedStamp;
const std::string kNodeLine = "node caller\r\n";

// The entries of `dir` other than the setup file.
std::vector<std::string> logs_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name != "TOLVARIN.SET") names.push_back(name);
  }
  return names;
}

// Whether the temporary folders here can hold a file without a name.
bool unnamed_files_here() {
  int fd = ::open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A node that makes its log `name` as nodes are advised to: it decides and
// creates under the folder's lock, finding the log in any case, then
// appends one line.
void node_making(const std::string& dir, const std::string& name) {
  int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::flock(folder, LOCK_EX) != 0) _exit(1);
  std::string found = name;
  DIR* listing = ::fdopendir(::dup(folder));
  while (dirent* entry = listing ? ::readdir(listing) : nullptr)
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) found = entry->d_name;
  if (listing) ::closedir(listing);
  int fd = ::openat(folder, found.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ::flock(folder, LOCK_UN);
  if (fd < 0 || ::write(fd, kNodeLine.data(), kNodeLine.size()) != ssize_t(kNodeLine.size())) _exit(1);
  _exit(0);
}

// Runs started together on a missing log that two records name in two
// cases, while nodes make it in a third: every stamp and every node's line
// ends in one file.
TEST(NewLogs, RacingRunsAndNodesAgreeOnOneFile) {
  constexpr int kRounds = 12;
  constexpr int kRuns = 6;
  constexpr int kNodes = 2;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"N065.LOG", "n065.log"}));
    Gate gate;
    std::vector<pid_t> runs;
    runs.reserve(kRuns);
    Launch launch;
    launch.dir = dir.path();
    for (int r = 0; r < kRuns; ++r) runs.push_back(start_program(launch, &gate));
    std::vector<pid_t> nodes;
    nodes.reserve(kNodes);
    for (int n = 0; n < kNodes; ++n) {
      pid_t node = fork();
      if (node == 0) {
        gate.pass();
        node_making(dir.path(), "N065.Log");
      }
      nodes.push_back(node);
    }
    gate.release();
    for (pid_t pid : runs) EXPECT_EQ(wait_program(pid), 0);
    for (pid_t pid : nodes) EXPECT_EQ(wait_program(pid), 0);
    std::vector<std::string> logs = logs_in(dir.path());
    ASSERT_EQ(logs.size(), 1u) << "one log became " << logs.size() << " files";
    std::string log = dir.read_file(logs[0]);
    int lines = 0;
    for (size_t at; (at = log.find(kNodeLine)) != std::string::npos; ++lines) log.erase(at, kNodeLine.size());
    EXPECT_EQ(lines, kNodes);
    EXPECT_EQ(stamps_after(log, ""), 2 * kRuns) << "stamps lost, torn or doubled";
  }
}

// A node makes the log in another case after the run has listed its
// folder (here while the run takes the lock of the record before): the run
// finds it, on the folder as it is when the log would be made, and makes no
// second one.
TEST(NewLogs, ALogMadeAfterTheListingIsFound) {
  TempDir dir;
  dir.write_file("HELD.log", "");
  // Found only through the listing, which it leaves kept for the next record.
  dir.write_file("TOLVARIN.SET", records({"HeLD.LOG", "C.LOG"}));
  FaultyFileSystem fs;
  Fault fault{FsOp::kLock, "HELD.log", 1, 1, 0};
  fault.meanwhile = [&] { dir.write_file("c.log", kNodeLine); };
  fs.add(fault);
  TestRun t("", &fs);
  EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), 0);
  EXPECT_EQ(fs.struck(), 1);
  EXPECT_EQ(dir.read_file("HELD.log"), kStamp);
  EXPECT_FALSE(dir.exists("C.LOG")) << "a second file made for one log";
  EXPECT_EQ(dir.read_file("c.log"), kNodeLine + kStamp);
}

// A log that someone else makes while the run makes its own: the run's
// text goes to theirs, whatever case they gave it, and the run's own log is
// never seen.
TEST(NewLogs, ALogMadeMeanwhileGetsTheStamp) {
  struct Case {
    const char* name;
    FsOp when;
    const char* made;  // the name the other process gives it
  };
  const Case cases[] = {
      {"in another case, as the run makes its own", FsOp::kCreateUnnamed, "new.log"},
      {"in the same case, as the run names its own", FsOp::kGiveName, "NEW.LOG"},
  };
  if (!unnamed_files_here()) GTEST_SKIP() << "the temporary folder's file system has no unnamed files (O_TMPFILE)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"NEW.LOG"}));
    FaultyFileSystem fs;
    Fault fault{c.when, "", 1, 1, 0};
    fault.meanwhile = [&] { dir.write_file(c.made, kNodeLine); };
    fs.add(fault);
    TestRun t("", &fs);
    EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), 0);
    EXPECT_EQ(fs.struck(), 1);
    EXPECT_EQ(logs_in(dir.path()), std::vector<std::string>{c.made});
    EXPECT_EQ(dir.read_file(c.made), kNodeLine + kStamp);
    EXPECT_EQ(fs.open_count(), 0) << "a descriptor was left open";
  }
}

// A run that ends before the stamp lands (here standard output fails
// first): where the file system has unnamed files nothing of the log is
// seen; where it has none (NFS, SMB) the log stays as it was made, empty,
// for a node may already have written to it.
TEST(NewLogs, AnUnstampedLogIsNeverSeenOrStaysAsMade) {
  struct Case {
    const char* name;
    bool unnamed;
  };
  const Case cases[] = {{"unnamed files", true}, {"no unnamed files", false}};
  for (const Case& c : cases) {
    if (c.unnamed && !unnamed_files_here()) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"NEW.LOG"}));
    FaultyFileSystem fs;
    if (!c.unnamed) fs.add(Fault{FsOp::kCreateUnnamed, "", 1, -1, EOPNOTSUPP});
    fs.add(Fault{FsOp::kWrite, "<stdout>", 1, 1, EIO});
    TestRun t("", &fs);
    fs.name_fd(t.run().console.stdout_fd, "<stdout>");
    EXPECT_EQ(run_until_end([&] { stamp_run(t.run()); }), host::kDeviceIoError);
    if (c.unnamed) {
      EXPECT_TRUE(logs_in(dir.path()).empty()) << "a log was seen without its stamp";
    } else {
      ASSERT_TRUE(dir.exists("NEW.LOG")) << "a log a node may have written to was removed";
      EXPECT_EQ(dir.read_file("NEW.LOG"), "");
    }
    EXPECT_EQ(fs.open_count(), 0) << "a descriptor was left open";
  }
}

// Whether process `pid` holds a descriptor of a file without a name in
// `dir`: the log it made and has not named yet.
bool holds_unnamed_file(pid_t pid, const std::string& dir) {
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind(dir + "/", 0) == 0 && target.find("(deleted)") != std::string::npos) return true;
  }
  return false;
}

// A run killed between making the log and stamping it (held there by a
// standard output that takes nothing) leaves no log at all.
TEST(NewLogs, AKilledRunLeavesNoEmptyLog) {
  if (!unnamed_files_here()) GTEST_SKIP() << "the temporary folder's file system has no unnamed files (O_TMPFILE)";
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"NEW.LOG"}));
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string fill(4096, 'x');
    while (::write(out[1], fill.data(), fill.size()) > 0) {
    }
    ASSERT_EQ(::fcntl(out[1], F_SETFL, 0), 0);  // the run's writes wait
    Launch launch;
    launch.dir = dir.path();
    launch.stdout_fd = out[1];
    pid_t run = start_program(launch);
    const std::string here = std::filesystem::canonical(dir.path()).string();
    bool made = false;
    for (int tries = 0; tries < 5000 && !made; ++tries) {
      made = holds_unnamed_file(run, here);
      if (!made) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(made) << "the run never made its log";
    ::kill(run, signal);
    EXPECT_EQ(wait_program(run), 128 + signal);
    ::close(out[0]);
    ::close(out[1]);
    EXPECT_TRUE(logs_in(dir.path()).empty()) << "a killed run left a log behind";
  }
}

// ---------------------------------------------------------------------------
// A log the run may write but not read: where its end-of-file mark is
// cannot be seen, so the stamp could land behind one.

TEST(WriteOnlyLogs, AreRefusedWithTheirReasonByBothRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as a user whom the mode binds";
  struct Case {
    const char* name;
    bool as_nobody;  // else as root, over a folder of nobody's
  };
  const Case cases[] = {{"its owner's run", true}, {"a run as root over the owner's folder", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    dir.write_file("TOLVARIN.SET", records({"BBS\\CALLERS.LOG"}));
    ASSERT_EQ(::mkdir("BBS", 0755), 0);
    dir.write_file("BBS/CALLERS.LOG", "caller\r\n\x1a");
    ASSERT_EQ(::chmod("BBS/CALLERS.LOG", 0200), 0);
    ASSERT_EQ(::chown("BBS", kNobody, kNobody), 0);
    ASSERT_EQ(::chown("BBS/CALLERS.LOG", kNobody, kNobody), 0);
    if (c.as_nobody) {
      ASSERT_EQ(::chown("TOLVARIN.SET", kNobody, kNobody), 0);
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--check"}, std::vector<std::string>{}}) {
      SCOPED_TRACE(args.empty() ? "the stamp run" : "--check");
      Limits limits;
      limits.unprivileged = c.as_nobody;
      ProgramRun ran = run_built(dir.path(), args, limits);
      EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
      const std::string& said = args.empty() ? ran.err : ran.out;
      EXPECT_NE(said.find("may be written but not read"), std::string::npos) << said;
    }
    EXPECT_EQ(dir.read_file("BBS/CALLERS.LOG"), "caller\r\n\x1a") << "the log was written";
  }
}

}  // namespace
}  // namespace stamp
