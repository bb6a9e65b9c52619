// The boot unit's run as root against BBS users made for the test, who try
// to lead it past what they may do themselves: links that hop through a
// shared sticky folder, another user's link there, a drive folder swapped
// for a link, a root file renamed into their folder, a setup file given to
// them with its group left root, root's own supplementary groups, and a
// device named by its path. Whatever the run does in a user's folders, that
// user could have done.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/run_error.h"
#include "nodes/node_table.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/test_run.h"
#include "support/test_users.h"

namespace stamp {
namespace {

using testing_support::TempDir;
using testing_support::TestGroup;
using testing_support::TestUser;

const std::string kSecret = "root's own secret, 50 bytes or more of it: xxxxxxxxxxxxxxxxxxxxxxxx\n";
// The dialogue's single-node answers: record 1 written over.
const std::string kWriteRecord = "N\rNEW.LOG\rY\r";

void make_file(const std::string& path, const std::string& bytes, mode_t mode, uid_t owner, gid_t group) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(bytes.c_str(), f);
  std::fclose(f);
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void make_folder(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void make_link(const std::string& target, const std::string& path, const TestUser& owner) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
  ASSERT_EQ(lchown(path.c_str(), owner.uid(), owner.gid()), 0);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// The built program in `folder`, with `input` on standard input; `command`
// runs it under another program (its path is added at the end).
Ran run_in(const std::string& folder, std::vector<std::string> args, const std::string& input = "",
           std::vector<std::string> env = {}, std::vector<std::string> command = {}) {
  TempDir scratch;
  scratch.write_file("in", input);
  int in = ::open("in", O_RDONLY | O_CLOEXEC);
  int out = ::open("out", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open("err", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  testing_support::Launch launch;
  launch.dir = folder;
  launch.args = args;
  launch.stdin_fd = in;
  launch.stdout_fd = out;
  launch.stderr_fd = err;
  launch.env = std::move(env);
  if (!command.empty()) {
    command.push_back(TOLVARIN_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    launch.command = std::move(command);
  }
  Ran ran;
  ran.status = testing_support::wait_program(testing_support::start_program(launch));
  for (int fd : {in, out, err}) ::close(fd);
  ran.out = scratch.read_file("out");
  ran.err = scratch.read_file("err");
  return ran;
}

// The folders of every case: BBS/NODE1 of the BBS user, root's folder ROOT
// (0700) with SECRET (0600), and STICKY, a folder of root's anyone may write
// with the sticky bit, as /tmp and /dev/shm are.
class UserWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, as the boot unit runs";
    if (!bbs_.made()) GTEST_SKIP() << bbs_.why();
    fresh();
  }

  // A new working folder, for one more case.
  void fresh() {
    dir_.reset();
    dir_ = std::make_unique<TempDir>();
    ASSERT_EQ(chmod(here().c_str(), 0755), 0);
    make_folder("BBS", 0755, bbs_.uid(), bbs_.gid());
    make_folder("BBS/NODE1", 0755, bbs_.uid(), bbs_.gid());
    make_folder("ROOT", 0700, 0, 0);
    make_file("ROOT/SECRET", kSecret, 0600, 0, 0);
    make_folder("STICKY", 01777, 0, 0);
  }

  const std::string& here() const { return dir_->path(); }
  std::string at(const std::string& name) const { return here() + "/" + name; }

  void write_records(const std::string& file, const std::vector<std::string>& records) {
    std::string table;
    for (const std::string& r : records) table += nodes::make_record(r);
    dir_->write_file(file, table);
  }

  // Root's file is as it was, still root's, and nothing new is in its folder.
  void expect_root_untouched() {
    EXPECT_EQ(dir_->read_file("ROOT/SECRET"), kSecret) << "root's file was written";
    struct stat st;
    ASSERT_EQ(stat("ROOT/SECRET", &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "root's file was given away";
    EXPECT_FALSE(dir_->exists("ROOT/CALLERS.LOG")) << "a file was created in root's folder";
    EXPECT_FALSE(dir_->exists("ROOT/NEWFILE.LOG")) << "a file was created in root's folder";
  }

  // Nothing a run printed shows root's file or its bytes.
  static void expect_nothing_of_root(const Ran& ran) {
    EXPECT_EQ(ran.out.find("root's own secret"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.err.find("root's own secret"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out.find("ROOT/SECRET"), std::string::npos) << ran.out;
  }

  TestUser bbs_;
  std::unique_ptr<TempDir> dir_;
};

struct HopCase {
  const char* name;
  std::function<void()> prepare;
  std::string record;
};

// Two hops: the user's link to a link of theirs in a shared sticky folder,
// which leads to root's file or folder. The stamp run and the dry run both
// meet it as the user would, and refuse.
TEST_F(UserWalk, TwoHopsThroughAStickyFolderReachNothingOfRoots) {
  const HopCase cases[] = {
      {"a log",
       [this] {
         make_link(at("ROOT/SECRET"), "STICKY/hop", bbs_);
         make_link(at("STICKY/hop"), "BBS/NODE1/CALLERS.LOG", bbs_);
       },
       "BBS\\NODE1\\CALLERS.LOG"},
      {"a folder",
       [this] {
         make_link(at("ROOT"), "STICKY/dirhop", bbs_);
         make_link(at("STICKY/dirhop"), "BBS/NODE1/LOGS", bbs_);
       },
       "BBS\\NODE1\\LOGS\\CALLERS.LOG"},
      {"a folder, for a new log",
       [this] {
         make_link(at("ROOT"), "STICKY/dirhop", bbs_);
         make_link(at("STICKY/dirhop"), "BBS/NODE1/LOGS", bbs_);
       },
       "BBS\\NODE1\\LOGS\\NEWFILE.LOG"},
  };
  for (const HopCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    c.prepare();
    write_records("TOLVARIN.SET", {c.record});
    Ran check = run_in(here(), {"--check"});
    Ran stamp = run_in(here(), {});
    EXPECT_EQ(stamp.status, host::kPathFileAccessError) << stamp.out << stamp.err;
    EXPECT_EQ(check.status, stamp.status) << check.out << check.err;
    expect_nothing_of_root(check);
    expect_root_untouched();
  }
}

// The setup file itself as such a hop, in the user's folder: no mode reads
// root's file as records or writes a record into it.
TEST_F(UserWalk, ASetupFileHoppingToRootsFileIsNeitherReadNorWritten) {
  make_link(at("ROOT/SECRET"), "STICKY/sethop", bbs_);
  make_link(at("STICKY/sethop"), "BBS/NODE1/TOLVARIN.SET", bbs_);
  const std::string node = at("BBS/NODE1");
  struct Mode {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const Mode modes[] = {
      {"the stamp run", {}, ""}, {"the dry run", {"--check"}, ""}, {"the dialogue", {"/SET"}, kWriteRecord}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    Ran ran = run_in(node, m.args, m.input);
    EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("Permission denied"), std::string::npos) << ran.err;
    expect_nothing_of_root(ran);
    expect_root_untouched();
  }
}

// A second name for root's file, made in a sticky folder anyone may write
// (where hard links to others' files are allowed, anyone could): the run
// and the dry run refuse it, as the dialogue does for a setup file there.
TEST_F(UserWalk, ASecondNameForRootsFileInAStickyFolderIsRefused) {
  ASSERT_EQ(link("ROOT/SECRET", "STICKY/CALLERS.LOG"), 0);
  ASSERT_EQ(link("ROOT/SECRET", "STICKY/TOLVARIN.SET"), 0);
  write_records("TOLVARIN.SET", {"STICKY\\CALLERS.LOG"});
  Ran check = run_in(here(), {"--check"});
  Ran stamp = run_in(here(), {});
  Ran dialogue = run_in(at("STICKY"), {"/SET"}, kWriteRecord);
  for (const Ran& ran : {check, stamp, dialogue}) {
    EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
    EXPECT_NE((ran.out + ran.err).find("with another name elsewhere"), std::string::npos) << ran.out << ran.err;
  }
  expect_root_untouched();
}

// A folder of root's that several node users may write, with the sticky
// bit: a link one of them made there is followed as that user, however
// the kernel's own link protection is set.
TEST_F(UserWalk, AnotherUsersLinkInASharedStickyFolderIsFollowedAsThem) {
  TestUser other;
  TestGroup nodes_group;
  if (!other.made()) GTEST_SKIP() << other.why();
  if (nodes_group.gid() == 0 || !other.join(nodes_group.name())) GTEST_SKIP() << "no group could be made";
  struct Case {
    const char* name;
    mode_t mode;
    gid_t group;
  };
  const Case cases[] = {{"1777 root:root", 01777, 0}, {"1775 root:nodes", 01775, nodes_group.gid()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    make_folder("SHARED", c.mode, 0, c.group);
    make_link(at("ROOT/SECRET"), "SHARED/CALLERS.LOG", other);
    make_link(at("ROOT/SECRET"), "SHARED/TOLVARIN.SET", other);
    write_records("TOLVARIN.SET", {"SHARED\\CALLERS.LOG"});
    Ran stamp = run_in(here(), {});
    EXPECT_EQ(stamp.status, host::kPathFileAccessError) << stamp.out << stamp.err;
    Ran dialogue = run_in(at("SHARED"), {"/SET"}, kWriteRecord);
    EXPECT_EQ(dialogue.status, host::kPathFileAccessError) << dialogue.out << dialogue.err;
    expect_root_untouched();
  }
}

// The drive folder of an emulator lies in the user's tree: swapped for a
// link to root's folder, it leads the run nowhere the user may not go.
TEST_F(UserWalk, ADriveFolderSwappedForALinkIsWalkedAsItsOwner) {
  const std::string records[] = {"C:\\SECRET", "C:\\NEWFILE.LOG"};
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    fresh();
    const std::string drives = "TOLVARIN_DRIVES=C=" + at("BBS/drive_c");
    make_link(at("ROOT"), "BBS/drive_c", bbs_);
    write_records("TOLVARIN.SET", {record});
    Ran ran = run_in(here(), {}, "", {drives});
    EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
    expect_root_untouched();
  }
}

// The current folder is reached by the same rule as a record's path: a
// folder of root's inside the user's folder (one the user could have moved
// there) is walked as the user, and so is what its setup file names.
TEST_F(UserWalk, TheCurrentFolderInTheUsersTreeIsWalkedAsTheUser) {
  make_folder("BBS/DATA", 0755, 0, 0);
  make_file("BBS/DATA/SECRET.LOG", kSecret, 0600, 0, 0);
  write_records("BBS/DATA/TOLVARIN.SET", {"SECRET.LOG"});
  Ran ran = run_in(at("BBS/DATA"), {});
  EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
  EXPECT_EQ(dir_->read_file("BBS/DATA/SECRET.LOG"), kSecret) << "root's file was written";
}

// A file of root's that the user renamed into their folder is never handed
// to them: it is opened as the user and refused, with whose it is and what
// to do; the dialogue leaves a setup file of root's there as root's.
TEST_F(UserWalk, ARootFileRenamedIntoTheUsersFolderStaysRoots) {
  make_file("BBS/NODE1/CALLERS.LOG", kSecret, 0600, 0, 0);
  write_records("TOLVARIN.SET", {"BBS\\NODE1\\CALLERS.LOG"});
  Ran stamp = run_in(here(), {});
  EXPECT_EQ(stamp.status, host::kPathFileAccessError) << stamp.out << stamp.err;
  EXPECT_NE(stamp.err.find("it belongs to root"), std::string::npos) << stamp.err;
  EXPECT_NE(stamp.err.find("give it to that user or remove it"), std::string::npos) << stamp.err;
  EXPECT_EQ(dir_->read_file("BBS/NODE1/CALLERS.LOG"), kSecret);

  make_file("BBS/NODE1/TOLVARIN.SET", kSecret, 0600, 0, 0);
  Ran dialogue = run_in(at("BBS/NODE1"), {"/SET"}, "Y\rL\r");
  EXPECT_EQ(dialogue.status, host::kPathFileAccessError) << dialogue.out << dialogue.err;
  for (const char* name : {"BBS/NODE1/CALLERS.LOG", "BBS/NODE1/TOLVARIN.SET"}) {
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << name << " was given away";
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
}

// A setup file given to the user with its group left root's: the run
// becomes the user with the user's own groups, not the file's, so a file
// only root's group may write is refused.
TEST_F(UserWalk, ASetupFileOfTheUserIsReadWithTheUsersOwnGroups) {
  make_file("GROUP.LOG", "", 0660, 0, 0);
  write_records("TOLVARIN.SET", {"BBS\\NODE1\\OWN.LOG", "GROUP.LOG"});
  ASSERT_EQ(chown("TOLVARIN.SET", bbs_.uid(), 0), 0);
  Ran ran = run_in(here(), {});
  EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
  EXPECT_NE(ran.err.find("node 2"), std::string::npos) << ran.err;
  EXPECT_EQ(dir_->read_file("BBS/NODE1/OWN.LOG").size(), testing_support::kStampSize);
  EXPECT_EQ(dir_->read_file("GROUP.LOG"), "") << "a file of root's group was stamped";
}

// Root's dialogue started with supplementary groups: they are gone before
// the setup file is opened, so a setup file that only one of those groups
// may write, in the user's folder, is not written.
TEST_F(UserWalk, TheDialogueDropsRootsSupplementaryGroupsFirst) {
  TestGroup staff;
  if (staff.gid() == 0) GTEST_SKIP() << "no group could be made";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing (Debian package util-linux)";
  make_file("ROOT/GROUPS.SET", kSecret, 0660, 0, staff.gid());
  ASSERT_EQ(link("ROOT/GROUPS.SET", "BBS/NODE1/TOLVARIN.SET"), 0);
  Ran ran = run_in(at("BBS/NODE1"), {"/SET"}, kWriteRecord, {},
                   {"/usr/bin/setpriv", "--groups", std::to_string(staff.gid())});
  EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
  EXPECT_EQ(dir_->read_file("ROOT/GROUPS.SET"), kSecret) << "root's group granted the write";
}

// A device named by its path is refused before it is opened for writing:
// for some drivers the open itself is the act (a watchdog arms). strace
// shows every open the run makes.
TEST_F(UserWalk, ADeviceByItsPathIsNeverOpenedForWriting) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is missing (Debian package strace)";
  if (mknod("WATCH.LOG", S_IFCHR | 0666, makedev(1, 5)) != 0) GTEST_SKIP() << "no device can be made here";
  make_link(at("WATCH.LOG"), "BBS/NODE1/CALLERS.LOG", bbs_);
  const std::string records[] = {"WATCH.LOG", "BBS\\NODE1\\CALLERS.LOG"};
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    write_records("TOLVARIN.SET", {record});
    const std::string trace = at("trace.txt");
    Ran ran =
        run_in(here(), {}, "", {}, {"/usr/bin/strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", trace});
    EXPECT_EQ(ran.status, host::kPathFileAccessError) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("only the names CON and NUL stand for devices"), std::string::npos) << ran.err;
    for (const std::string& line : lines_of(dir_->read_file("trace.txt"))) {
      bool names_it = line.find("WATCH.LOG") != std::string::npos || line.find("CALLERS.LOG") != std::string::npos;
      EXPECT_FALSE(names_it && (line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos))
          << line;
    }
  }
}

}  // namespace
}  // namespace stamp
