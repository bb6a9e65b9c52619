// The dry run predicts the stamp run: on the same tree at the same moment,
// `--check` ends with the run error the stamp run ends with, and names the
// record the stamp run fails at. Each situation is run both ways with the
// built program: those every host shares (support/check_situations.h, which
// the Windows tests run with tolvarin.exe too), then those of root, of other
// users and of Linux file systems.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/run_error.h"
#include "nodes/node_table.h"
#include "nodes/records.h"
#include "support/check_situations.h"
#include "support/launch.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::kNobody;
using testing_support::TempDir;

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

Ran run_in(const TempDir& dir, const std::vector<std::string>& args, bool unprivileged, long long max_file_size = 0) {
  int out = ::open((dir.path() + "/.out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open((dir.path() + "/.err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  testing_support::Launch launch;
  launch.dir = dir.path();
  launch.args = args;
  launch.stdout_fd = out;
  launch.stderr_fd = err;
  launch.limits.unprivileged = unprivileged;
  launch.limits.max_file_size = max_file_size;
  launch.env = {"TOLVARIN_DRIVES=C=" + dir.path() + "/c", "LC_ALL=C.UTF-8"};
  Ran ran;
  ran.status = testing_support::wait_program(testing_support::start_program(launch));
  ::close(out);
  ::close(err);
  ran.out = dir.read_file(".out");
  ran.err = dir.read_file(".err");
  unlink((dir.path() + "/.out").c_str());
  unlink((dir.path() + "/.err").c_str());
  return ran;
}

void make(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(bytes.c_str(), f);
  std::fclose(f);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Sets inode flags (FS_APPEND_FL, FS_IMMUTABLE_FL) on `path`, or clears
// them all with 0. Returns 0 or the errno.
int set_inode_flags(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int now = 0;
  int rc = ::ioctl(fd, FS_IOC_GETFLAGS, &now);
  now = flags ? now | flags : now & ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
  if (rc == 0) rc = ::ioctl(fd, FS_IOC_SETFLAGS, &now);
  int error = rc == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// What the host lacks for a row, in words; empty when it has it all. Rows
// that need a file system of their own or inode flags are skipped, with the
// reason, where the host cannot give them.
std::string inode_flags_missing(const TempDir& dir) {
  std::string probe = dir.path() + "/.flags";
  make(probe, "");
  int error = set_inode_flags(probe, FS_APPEND_FL);
  set_inode_flags(probe, 0);
  unlink(probe.c_str());
  return error ? std::string("inode flags cannot be set here: ") + std::strerror(error) : "";
}

// A small tmpfs at `dir`/FULL whose blocks are all taken but the one a log
// there of `log_size` bytes holds (none for 0), with that log as A.LOG.
std::string full_file_system(const TempDir& dir, long long log_size) {
  std::string at = dir.path() + "/FULL";
  if (mkdir(at.c_str(), 0755) != 0) return std::string("mkdir FULL: ") + std::strerror(errno);
  if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0)
    return std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
  if (log_size > 0) make(at + "/A.LOG", std::string(size_t(log_size), 'x'));
  int fill = ::open((at + "/.fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(4096, '\0');
  while (fill >= 0 && ::write(fill, block.data(), block.size()) > 0) {
  }
  if (fill >= 0) ::close(fill);
  return "";
}

struct Situation {
  const char* name;
  std::string record;  // the second record, after one that is stamped
  std::function<void(const TempDir&)> prepare;
  bool unprivileged = false;  // both runs as nobody
  bool needs_root = false;
  // What the host lacks for the row (see above); null: nothing.
  std::function<std::string(const TempDir&)> missing = nullptr;
  std::string check_says = "";  // words the dry run's line must hold
  long long max_file_size = 0;  // RLIMIT_FSIZE of both runs; 0: unchanged
};

// A situation every host shares, laid out here; a held file is held by a
// POSIX lock, as another program takes one, until `holder` is killed.
Situation on_this_host(const testing_support::CheckSituation& shared, pid_t& holder) {
  return {shared.name,
          shared.record,
          [&shared, &holder](const TempDir&) {
            for (const testing_support::FileBytes& file : shared.files) make(file.name, file.bytes);
            for (const char* folder : shared.folders) ASSERT_EQ(mkdir(folder, 0755), 0);
            if (shared.held) {
              holder = testing_support::hold_lock(shared.held, testing_support::LockStyle::kOpenFile, -1);
              ASSERT_GT(holder, 0);
            }
          },
          false,
          false,
          nullptr,
          shared.check_says,
          shared.max_file_size};
}

// The situations every host shares, and those of root, of other users and
// of Linux file systems.
TEST(CheckPredictsRun, TheSameRunErrorAtTheSameRecord) {
  const bool root = geteuid() == 0;
  pid_t holder = -1;
  std::vector<Situation> situations;
  for (const testing_support::CheckSituation& shared : testing_support::check_situations())
    situations.push_back(on_this_host(shared, holder));
  const Situation here[] = {
      {"a device by its path", "C:\\DEV\\ZERO",
       [](const TempDir&) { ASSERT_EQ(mknod("c/DEV/ZERO", S_IFCHR | 0666, makedev(1, 5)), 0); }, false, true},
      {"a log the user may not write", "RO.LOG", [](const TempDir&) { make("RO.LOG", "x", 0444); }, true, true},
      {"a log the user may write but not read", "WO.LOG", [](const TempDir&) { make("WO.LOG", "x\x1a", 0200); }, true,
       true},
      {"a new log in a folder the user may not write", "RO\\X.LOG",
       [](const TempDir&) { ASSERT_EQ(mkdir("RO", 0555), 0); }, true, true},
      {"a link of the user's to a root file", "BBS\\SECRET.LOG",
       [](const TempDir&) {
         make("SECRET", "root's", 0600);
         ASSERT_EQ(symlink("../SECRET", "BBS/SECRET.LOG"), 0);
         ASSERT_EQ(lchown("BBS/SECRET.LOG", kNobody, kNobody), 0);
       },
       false, true},
      {"a folder anyone may write", "OPEN\\X.LOG",
       [](const TempDir&) {
         ASSERT_EQ(mkdir("OPEN", 0777), 0);
         ASSERT_EQ(chmod("OPEN", 0777), 0);
       },
       false, true},
      {"a log whose stamp needs a block the file system lacks", "FULL\\A.LOG", [](const TempDir&) {}, false, true,
       [](const TempDir& dir) { return full_file_system(dir, 4090); }, "no room for the stamp"},
      {"a new log on a full file system", "FULL\\NEW.LOG", [](const TempDir&) {}, false, true,
       [](const TempDir& dir) { return full_file_system(dir, 0); }, "no room for the stamp"},
      {"a log whose stamp fits the block it holds on a full file system", "FULL\\A.LOG", [](const TempDir&) {}, false,
       true, [](const TempDir& dir) { return full_file_system(dir, 100); }, "append at the end (byte 100)"},
      {"an append-only log ending in an end-of-file mark", "MARK.LOG",
       [](const TempDir&) {
         make("MARK.LOG", "x\x1a");
         ASSERT_EQ(set_inode_flags("MARK.LOG", FS_APPEND_FL), 0);
       },
       false, true, inode_flags_missing, "an append-only file"},
      {"an append-only log", "APPEND.LOG",
       [](const TempDir&) {
         make("APPEND.LOG", "x\r\n");
         ASSERT_EQ(set_inode_flags("APPEND.LOG", FS_APPEND_FL), 0);
       },
       false, true, inode_flags_missing, "append at the end (byte 3)"},
      {"an immutable log", "FIXED.LOG",
       [](const TempDir&) {
         make("FIXED.LOG", "x");
         ASSERT_EQ(set_inode_flags("FIXED.LOG", FS_IMMUTABLE_FL), 0);
       },
       false, true, inode_flags_missing},
  };
  situations.insert(situations.end(), std::begin(here), std::end(here));
  int compared = 0;
  for (const Situation& s : situations) {
    if (s.needs_root && !root) continue;
    SCOPED_TRACE(s.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), s.unprivileged ? 0777 : 0755), 0);
    ASSERT_EQ(mkdir("c", 0755), 0);
    ASSERT_EQ(mkdir("c/DEV", 0755), 0);
    ASSERT_EQ(mkdir("BBS", 0755), 0);
    if (root) {
      ASSERT_EQ(chown("BBS", kNobody, kNobody), 0);
    }
    make("TOLVARIN.SET", nodes::make_record("GOOD.LOG") + nodes::make_record(s.record));
    if (std::string why = s.missing ? s.missing(dir) : ""; !why.empty()) {
      std::cout << "[  SKIPPED ] " << s.name << ": " << why << "\n";
      umount2((dir.path() + "/FULL").c_str(), MNT_DETACH);
      continue;
    }
    s.prepare(dir);
    Ran check = run_in(dir, {"--check"}, s.unprivileged, s.max_file_size);
    Ran stamp = run_in(dir, {}, s.unprivileged, s.max_file_size);
    if (holder > 0) {
      kill(holder, SIGKILL);
      testing_support::wait_program(holder);
      holder = -1;
    }
    // What the row set up for itself goes, so that the folder can.
    for (const char* flagged : {"MARK.LOG", "APPEND.LOG", "FIXED.LOG"}) set_inode_flags(flagged, 0);
    umount2((dir.path() + "/FULL").c_str(), MNT_DETACH);
    EXPECT_EQ(check.status, stamp.status) << check.out << check.err << "\n--\n" << stamp.out << stamp.err;
    EXPECT_EQ(testing_support::first_failing_line(check.out), testing_support::failing_node(stamp.err))
        << check.out << "\n--\n"
        << stamp.err;
    if (!s.check_says.empty()) {
      EXPECT_NE(check.out.find(s.check_says), std::string::npos) << check.out;
    }
    ++compared;
  }
  EXPECT_GE(compared, root ? 20 : 15);
}

// A setup file of `records` records, all but the first a hole that reads
// as zeros: a table of any size costs a few bytes of disk.
void make_sparse(long long records) {
  make("TOLVARIN.SET", nodes::make_record("GOOD.LOG"));
  ASSERT_EQ(truncate("TOLVARIN.SET", off_t(records * nodes::kRecordSize)), 0);
}

// The setup file itself, as both runs meet it: the same run error, and
// where the stamp run gives its reason, the dry run gives the same one.
TEST(CheckPredictsRun, TheSameRunErrorForTheSetupFile) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool unprivileged;
    const char* reason = nullptr;  // the stamp run's, on standard error
  };
  const bool root = geteuid() == 0;
  const Case cases[] = {
      {"none", [] {}, false},
      {"an empty one", [] { make("TOLVARIN.SET", ""); }, false},
      {"a folder", [] { ASSERT_EQ(mkdir("TOLVARIN.SET", 0755), 0); }, false, "Is a directory"},
      {"one the user may only write",
       [] {
         make("TOLVARIN.SET", nodes::make_record("X.LOG"), 0200);
         ASSERT_EQ(chown("TOLVARIN.SET", kNobody, kNobody), 0);
       },
       true, "it can only be written: reading it was refused"},
      {"one the user may not read", [] { make("TOLVARIN.SET", nodes::make_record("X.LOG"), 0200); }, true,
       "Permission denied"},
      // A count kept in 32 bits reads these as no records, or one.
      {"2^31 records", [] { make_sparse(1LL << 31); }, false,
       "2147483648 records (107374182400 bytes), more than the 1000000 a setup file may hold"},
      {"2^32 + 1 records", [] { make_sparse((1LL << 32) + 1); }, false,
       "4294967297 records (214748364850 bytes), more than the 1000000 a setup file may hold"},
  };
  for (const Case& c : cases) {
    if (c.unprivileged && !root) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), c.unprivileged ? 0777 : 0755), 0);
    c.prepare();
    Ran check = run_in(dir, {"--check"}, c.unprivileged);
    Ran stamp = run_in(dir, {}, c.unprivileged);
    EXPECT_EQ(check.status, stamp.status) << check.out << check.err << "\n--\n" << stamp.out << stamp.err;
    EXPECT_NE(check.status, 0);
    EXPECT_FALSE(dir.exists("GOOD.LOG")) << "a record was stamped";
    if (c.reason) {
      EXPECT_EQ(stamp.err, std::string("tolvarin: TOLVARIN.SET: ") + c.reason + "\n");
      EXPECT_NE(check.err.find(std::string(": ") + c.reason + ": run error "), std::string::npos) << check.err;
    }
  }
}

// A setup file at the most records it may hold is read to its end: the
// first record is stamped, and the run goes on to the second (a hole of
// zeros, no name DOS allows) rather than ending as if the table were empty.
TEST(CheckPredictsRun, ATableOfTheMostRecordsIsRead) {
  TempDir dir;
  make_sparse(nodes::kMostRecords);
  Ran stamp = run_in(dir, {}, false);
  EXPECT_EQ(stamp.status, 64) << stamp.err;
  EXPECT_NE(stamp.err.find("tolvarin: node 2: "), std::string::npos) << stamp.err;
  EXPECT_EQ(dir.read_file("GOOD.LOG").size(), 128u);
}

// A code page 437 name is shown as its UTF-8 letters, whether its folder
// exists or not.
TEST(CheckPredictsRun, CodePage437NamesShowTheSameEitherWay) {
  TempDir dir;
  ASSERT_EQ(mkdir("\u2500\u2502BOX", 0755), 0);
  make("TOLVARIN.SET", nodes::make_record("\xc4\xb3"
                                          "BOX\\X.LOG") +
                           nodes::make_record("\xc4\xb3"
                                              "BOX\\NO\\X.LOG"));
  Ran check = run_in(dir, {"--check"}, false);
  EXPECT_NE(check.out.find("\t\u2500\u2502BOX/X.LOG\t"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\t\u2500\u2502BOX/NO/X.LOG\t"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace stamp
