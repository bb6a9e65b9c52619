// The boot unit's run as root, against a BBS user (nobody here) who owns the
// BBS folders and tries to steer it: links, swapped folders, folders others
// may write, groups, a setup file of theirs, devices and kernel files. No
// root file may be written or handed over, and each refusal says why on
// standard error. Besides, what any run must not do: climb above a drive's
// folder, take a FIFO nobody reads for a log, or leave an empty log behind.
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/run_error.h"
#include "nodes/node_table.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::kNobody;
using testing_support::kStampSize;
using testing_support::TempDir;

const std::string kSecret = "root's own\n";

void make_file(const std::string& path, const std::string& bytes, mode_t mode, uid_t owner = 0, gid_t group = 0) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(bytes.c_str(), f);
  std::fclose(f);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
}

void make_folder(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
}

// A link the BBS user made.
void make_users_link(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
  ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// The built program in the current folder, as the boot unit starts it.
Ran run_here(const TempDir& dir, std::vector<std::string> env = {}, int stdout_fd = -1,
             std::vector<std::string> args = {}) {
  Ran ran;
  int out = ::open("out.txt", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open("err.txt", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  testing_support::Launch launch;
  launch.dir = dir.path();
  launch.args = std::move(args);
  launch.stdout_fd = stdout_fd >= 0 ? stdout_fd : out;
  launch.stderr_fd = err;
  launch.env = std::move(env);
  ran.status = testing_support::wait_program(testing_support::start_program(launch));
  ::close(out);
  ::close(err);
  ran.out = dir.read_file("out.txt");
  ran.err = dir.read_file("err.txt");
  return ran;
}

// The folders of every case: the BBS user's BBS with NODE1 in it, and
// root's own folder ROOT with a log only root may write.
class RootWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, as the boot unit runs";
    fresh();
  }

  // A new working folder, for one more case.
  void fresh() {
    dir_.reset();
    dir_ = std::make_unique<TempDir>();
    ASSERT_EQ(chmod(dir().path().c_str(), 0755), 0);
    make_folder("BBS", 0755, kNobody, kNobody);
    make_folder("BBS/NODE1", 0755, kNobody, kNobody);
    make_folder("ROOT", 0700, 0, 0);
    make_file("ROOT/CALLERS.LOG", kSecret, 0600);
  }

  void write_records(const std::vector<std::string>& records) {
    std::string table;
    for (const std::string& r : records) table += nodes::make_record(r);
    dir().write_file("TOLVARIN.SET", table);
  }

  // Root's log is as it was, and still root's.
  void expect_root_file_untouched() {
    EXPECT_EQ(dir().read_file("ROOT/CALLERS.LOG"), kSecret) << "root's file was written";
    struct stat st;
    ASSERT_EQ(stat("ROOT/CALLERS.LOG", &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "root's file was given away";
  }

  std::unique_ptr<TempDir> dir_;
  const TempDir& dir() const { return *dir_; }
};

struct RefusalCase {
  const char* name;
  std::function<void()> prepare;  // in the working folder, after SetUp
  std::string record;
  int status;
  const char* reason;  // part of the line on standard error
};

TEST_F(RootWalk, RefusesWhatTheBbsUserPlanted) {
  const RefusalCase cases[] = {
      {"the node folder swapped for a link to root's folder",
       [] {
         ASSERT_EQ(rmdir("BBS/NODE1"), 0);
         make_users_link("../ROOT", "BBS/NODE1");
       },
       "BBS\\NODE1\\CALLERS.LOG", host::kPathFileAccessError, "Permission denied"},
      {"a link to root's log", [] { make_users_link("../../ROOT/CALLERS.LOG", "BBS/NODE1/CALLERS.LOG"); },
       "BBS\\NODE1\\CALLERS.LOG", host::kPathFileAccessError, "Permission denied"},
      {"an absolute link to root's log",
       [this] { make_users_link(dir().path() + "/ROOT/CALLERS.LOG", "BBS/NODE1/CALLERS.LOG"); },
       "BBS\\NODE1\\CALLERS.LOG", host::kPathFileAccessError, "Permission denied"},
      {"a link planted in a folder of root's that the user's group may write",
       [] {
         make_folder("SHARED", 0775, 0, kNobody);
         make_users_link("../ROOT/CALLERS.LOG", "SHARED/CALLERS.LOG");
       },
       "SHARED\\CALLERS.LOG", host::kPathFileAccessError, "Permission denied"},
      {"a folder anyone may write", [] { make_folder("OPEN", 0777, kNobody, kNobody); }, "OPEN\\CALLERS.LOG",
       host::kPathFileAccessError, "anyone may write it"},
      {"a file that only root's group may write, in the user's folder",
       [] { make_file("BBS/NODE1/CALLERS.LOG", kSecret, 0660, 1, 0); }, "BBS\\NODE1\\CALLERS.LOG",
       host::kPathFileAccessError, "it belongs to user 1, and user 65534, as whom it is opened, may not write it"},
      {"a device the user named by its path", [] {}, "C:\\DEV\\ZERO", host::kPathFileAccessError,
       "only the names CON and NUL stand for devices"},
      {"a file of the kernel's", [] {}, "C:\\PROC\\SELF\\COMM", host::kPathFileAccessError,
       "a file of the kernel's own"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    c.prepare();
    write_records({"BBS\\FIRST.LOG", c.record});
    Ran ran = run_here(dir());
    EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
    EXPECT_NE(ran.err.find(c.reason), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("node 2"), std::string::npos) << ran.err;
    EXPECT_EQ(dir().read_file("BBS/FIRST.LOG").size(), kStampSize) << "the node before was not stamped";
    expect_root_file_untouched();
  }
}

// A block device named by its path: the disk's first bytes would go.
TEST_F(RootWalk, RefusesABlockDevice) {
  if (mknod("LOOP", S_IFBLK | 0600, makedev(7, 0)) != 0) GTEST_SKIP() << "no block device can be made here";
  write_records({"LOOP"});
  Ran ran = run_here(dir());
  EXPECT_EQ(ran.status, host::kPathFileAccessError);
  EXPECT_NE(ran.err.find("a block device"), std::string::npos) << ran.err;
}

// The user swaps their node folder with a link to root's folder, over and
// over, while root runs go on: whatever the timing, no run writes root's
// file or gives it away.
TEST_F(RootWalk, AFolderSwappedInALoopNeverLeadsToRootsFile) {
  constexpr int kRuns = 40;
  make_users_link("../ROOT", "BBS/LINK");
  write_records({"BBS\\NODE1\\CALLERS.LOG"});
  pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    for (;;) syscall(SYS_renameat2, AT_FDCWD, "BBS/NODE1", AT_FDCWD, "BBS/LINK", RENAME_EXCHANGE);
  }
  int stamped = 0;
  for (int i = 0; i < kRuns; ++i) {
    Ran ran = run_here(dir());
    stamped += ran.status == 0;
    // Stamped, the link refused, or the folder gone from under the walk.
    EXPECT_TRUE(ran.status == 0 || ran.status == host::kPathFileAccessError || ran.status == host::kPathNotFound)
        << ran.out << ran.err;
    // A swap the walk met is named as such, not as a guess.
    EXPECT_EQ(ran.err.find("Invalid argument"), std::string::npos) << ran.err;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  expect_root_file_untouched();
  // The real folder holds a stamp for every run that said it wrote one.
  struct stat node;
  ASSERT_EQ(lstat("BBS/NODE1", &node), 0);
  std::string log = dir().read_file(S_ISLNK(node.st_mode) ? "BBS/LINK/CALLERS.LOG" : "BBS/NODE1/CALLERS.LOG");
  EXPECT_EQ(log.size(), size_t(stamped) * kStampSize);
}

// A setup file the BBS user may change is their word, not root's: the run
// acts wholly as them, so its records reach nothing they could not write,
// and it says once on standard error whom it acts as and why (--check in
// its first line).
TEST_F(RootWalk, RecordsTheUserMayChangeAreTakenAsTheirs) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    int status;
    std::string acting_as;  // with USER for the user's name and number
  };
  const Case cases[] = {
      {"a setup file of the user's", [] { ASSERT_EQ(chown("TOLVARIN.SET", kNobody, kNobody), 0); },
       host::kPathFileAccessError, "acting as USER, the owner of TOLVARIN.SET"},
      {"a setup file in a folder of the user's",
       [this] { ASSERT_EQ(chown(dir().path().c_str(), kNobody, kNobody), 0); }, host::kPathFileAccessError,
       "acting as USER, the owner of the folder of TOLVARIN.SET"},
      {"root's own setup file", [] {}, 0, ""},
  };
  const passwd* user = getpwuid(kNobody);
  const std::string who = (user ? std::string(user->pw_name) + " (user " : "(user ") + std::to_string(kNobody) + ")";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const std::string root_log = "C:" + dir().path() + "\\ROOT\\CALLERS.LOG";
    ASSERT_LE(root_log.size(), size_t(nodes::kRecordSize));
    write_records({"BBS\\NODE1\\CALLERS.LOG", root_log});
    c.prepare();
    std::string acting_as = c.acting_as;
    if (size_t at = acting_as.find("USER"); at != std::string::npos)
      acting_as.replace(at, 4, user ? who : who.substr(1, who.size() - 2));
    Ran check = run_here(dir(), {}, -1, {"--check"});
    // The first line says with what rights it judged, and whom it acts as.
    const std::string first = check.out.substr(0, check.out.find('\n'));
    EXPECT_EQ(first.rfind("judged as ", 0), 0u) << check.out;
    if (acting_as.empty()) {
      EXPECT_EQ(check.out.substr(first.size() + 1, check.out.find('\n', first.size() + 1) - first.size() - 1),
                "1\tBBS\\NODE1\\CALLERS.LOG\tBBS/NODE1/CALLERS.LOG\tcreate the log");
    } else {
      EXPECT_GE(first.size(), acting_as.size() + 2) << first;
      EXPECT_EQ(first.substr(first.size() - std::min(first.size(), acting_as.size() + 2)), "; " + acting_as);
    }
    Ran ran = run_here(dir());
    EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
    EXPECT_EQ(dir().read_file("BBS/NODE1/CALLERS.LOG").size(), kStampSize) << "the user's own log was not stamped";
    if (c.status != 0) expect_root_file_untouched();
    if (acting_as.empty()) {
      EXPECT_EQ(ran.err.find("acting as"), std::string::npos) << ran.err;
    } else {
      EXPECT_EQ(ran.err.rfind("tolvarin: " + acting_as + "\n", 0), 0u) << ran.err;
      EXPECT_EQ(ran.err.find("acting as", 20), std::string::npos) << "said more than once: " << ran.err;
      // Under the unit the line is one of the journal's errors, where an
      // operator looks for what a boot run did not do as root.
      struct stat err;
      ASSERT_EQ(stat("err.txt", &err), 0);
      Ran journal =
          run_here(dir(), {"JOURNAL_STREAM=" + std::to_string(err.st_dev) + ":" + std::to_string(err.st_ino)});
      EXPECT_EQ(journal.err.rfind("<3>tolvarin: " + acting_as + "\n", 0), 0u) << journal.err;
    }
  }
}

// Root's supplementary groups grant nothing while it acts as a folder's
// owner: a file of another user's that only group 0 may write stays as it
// is (the case above), and a log of the owner's own still takes its stamp.
TEST_F(RootWalk, OpensLogsAsTheFoldersOwnerAlone) {
  make_file("BBS/NODE1/CALLERS.LOG", "", 0600, kNobody, kNobody);
  write_records({"BBS\\NODE1\\CALLERS.LOG", "BBS\\NODE1\\NEW.LOG"});
  Ran ran = run_here(dir());
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  struct stat st;
  ASSERT_EQ(stat("BBS/NODE1/NEW.LOG", &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
}

// ---------------------------------------------------------------------------
// What no run may do, as root or not

class AnyRun : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(AnyRun, DotDotStaysAtTheDrivesFolder) {
  ASSERT_EQ(mkdir("c", 0755), 0);
  dir.write_file("TOLVARIN.SET", nodes::make_record("C:\\..\\..\\OUTSIDE.TXT"));
  Ran ran = run_here(dir, {"TOLVARIN_DRIVES=C=" + dir.path() + "/c"});
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_FALSE(dir.exists("OUTSIDE.TXT")) << "a record climbed above its drive";
  EXPECT_EQ(dir.read_file("c/OUTSIDE.TXT").size(), kStampSize);
}

TEST_F(AnyRun, AFifoNobodyReadsIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo("CALLERS.LOG", 0644), 0);
  dir.write_file("TOLVARIN.SET", nodes::make_record("CALLERS.LOG"));
  Ran ran = run_here(dir);
  EXPECT_EQ(ran.status, host::kDeviceUnavailable) << ran.out << ran.err;
  EXPECT_NE(ran.err.find("a FIFO that no process reads"), std::string::npos) << ran.err;
}

// A run that ends before the stamp lands leaves no empty log of its own
// making: here standard output is full before the first log is written.
TEST_F(AnyRun, ALogItCreatedGoesWhenItsStampDoesNotLand) {
  dir.write_file("TOLVARIN.SET", nodes::make_record("NEW.LOG"));
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Ran ran = run_here(dir, {}, full);
  ::close(full);
  EXPECT_EQ(ran.status, host::kDiskFull);
  EXPECT_FALSE(dir.exists("NEW.LOG")) << "an empty log was left behind";
}

}  // namespace
}  // namespace stamp
