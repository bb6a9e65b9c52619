// The file-system seam on Windows, where its POSIX meanings have to be
// made: appending at the true end, locks that convert and exclude other
// handles, names in UTF-8, folders held by handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos/folders.h"
#include "host/file_system.h"
#include "host/outcomes_windows.h"
#include "host/run_error.h"
#include "launch_windows.h"

namespace host {
namespace {

using windows_testing::ScratchFolder;

class WindowsFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs_.open(folder_.path().string(), {Use::kFolder});
    ASSERT_GE(dir_, 0);
  }
  void TearDown() override {
    for (int fd : opened_) fs_.close(fd);
    fs_.close(dir_);
  }
  // Opens `name` in the scratch folder for `use`; with `create`, made when
  // it is not there yet.
  int open(const std::string& name, OpenMode mode, bool create = false) {
    OpenMode made = mode;
    made.create_new = true;
    int fd = fs_.open_at(dir_, name, create ? made : mode);
    if (create && outcome_of(fd) == Outcome::kExists) fd = fs_.open_at(dir_, name, mode);
    if (fd >= 0) opened_.push_back(fd);
    return fd;
  }

  FileSystem& fs_ = system_file_system();
  ScratchFolder folder_;
  int dir_ = -1;
  std::vector<int> opened_;
  WaitLimit no_wait_{0, 0};
};

TEST_F(WindowsFileSystem, CreatesOnceAndFindsTheFileInAnyCase) {
  int made = open("Callers.Log", {Use::kReadWrite, false, true});
  ASSERT_GE(made, 0);
  EXPECT_EQ(outcome_of(open("CALLERS.LOG", {Use::kReadWrite, false, true})), Outcome::kExists);
  int found = open("callers.log", {Use::kRead});
  ASSERT_GE(found, 0);
  FileInfo a, b;
  ASSERT_EQ(fs_.stat_fd(made, a), 0);
  ASSERT_EQ(fs_.stat_fd(found, b), 0);
  EXPECT_EQ(a.device, b.device);
  EXPECT_EQ(a.inode, b.inode);
  EXPECT_EQ(a.kind, FileKind::kRegular);
  EXPECT_EQ(outcome_of(open("MISSING.LOG", {Use::kRead})), Outcome::kNotFound);
  EXPECT_EQ(outcome_of(open("SUB", {Use::kFolder})), Outcome::kNotFound);
}

// Another writer grows the log between the stamp's opening and its write.
TEST_F(WindowsFileSystem, AppendingWritesAtTheTrueEnd) {
  int log = open("NODE1.LOG", {Use::kWrite, true}, true);
  int other = open("NODE1.LOG", {Use::kReadWrite});
  ASSERT_GE(log, 0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(fs_.pwrite(other, "abc", 3, 0), 3);
  ASSERT_EQ(fs_.write(log, "XY", 2), 2);
  EXPECT_EQ(fs_.position(log), 5);
  // Over the end-of-file mark: in place, then cut back.
  ASSERT_EQ(fs_.set_append(log, false), 0);
  ASSERT_EQ(fs_.pwrite(log, "Z", 1, 0), 1);
  ASSERT_EQ(fs_.truncate(log, 2), 0);
  char bytes[8] = {};
  EXPECT_EQ(fs_.pread(other, bytes, sizeof bytes, 0), 2);
  EXPECT_EQ(std::string(bytes, 2), "Zb");
  FileInfo info;
  ASSERT_EQ(fs_.stat_fd(other, info), 0);
  EXPECT_EQ(info.size, 2);
  ASSERT_EQ(fs_.sync(log), 0);
}

// As on POSIX, a lock converts from shared to exclusive where nobody else
// holds it, and an unlock gives back what the handle held.
TEST_F(WindowsFileSystem, LocksExcludeOtherHandlesAndConvert) {
  const ByteRange in_use{kBookkeepingLocks, 1};
  int a = open("TOLVARIN.SET", {Use::kReadWrite}, true);
  int b = open("TOLVARIN.SET", {Use::kReadWrite});
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(fs_.lock(a, LockKind::kShared, in_use, no_wait_), 0);
  ASSERT_EQ(fs_.lock(b, LockKind::kShared, in_use, no_wait_), 0);
  EXPECT_EQ(outcome_of(fs_.lock(b, LockKind::kExclusive, in_use, no_wait_)), Outcome::kHeldByOthers);
  EXPECT_EQ(fs_.lock_held(b, LockKind::kExclusive, in_use), 1);
  // The failed conversion left b's shared lock in place.
  EXPECT_EQ(outcome_of(fs_.lock(a, LockKind::kExclusive, in_use, no_wait_)), Outcome::kHeldByOthers);
  ASSERT_EQ(fs_.lock(a, LockKind::kUnlock, in_use, no_wait_), 0);
  EXPECT_EQ(fs_.lock(b, LockKind::kExclusive, in_use, no_wait_), 0);
  EXPECT_EQ(fs_.lock_held(a, LockKind::kShared, in_use), 1);
  ASSERT_EQ(fs_.lock(b, LockKind::kUnlock, in_use, no_wait_), 0);
  EXPECT_EQ(fs_.lock_held(a, LockKind::kExclusive, in_use), 0);
  // The whole of the data, however far the file grows.
  ASSERT_EQ(fs_.lock(a, LockKind::kExclusive, kAllData, no_wait_), 0);
  EXPECT_EQ(outcome_of(fs_.lock(b, LockKind::kShared, ByteRange{1LL << 40, 1}, no_wait_)), Outcome::kHeldByOthers);
}

// A wait for a lock ends within the run's limit.
TEST_F(WindowsFileSystem, AWaitForALockIsBounded) {
  int a = open("NODE1.LOG", {Use::kReadWrite}, true);
  int b = open("NODE1.LOG", {Use::kReadWrite});
  ASSERT_EQ(fs_.lock(a, LockKind::kExclusive, kAllData, no_wait_), 0);
  WaitLimit limit{20, 50};
  EXPECT_EQ(outcome_of(fs_.lock(b, LockKind::kExclusive, kAllData, limit)), Outcome::kHeldByOthers);
  EXPECT_GE(limit.ends_at, 0);
}

// Names are UTF-8 on the seam: a record's code page 437 letters become the
// Unicode name.
TEST_F(WindowsFileSystem, NamesAreUtf8) {
  const std::string name = dos::utf8_name(
      "N\x99"
      "DE.LOG");  // code page 437: NÖDE.LOG
  ASSERT_EQ(name,
            "N\xc3\x96"
            "DE.LOG");
  ASSERT_GE(open(name, {Use::kWrite, false, true}), 0);
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / L"N\u00d6DE.LOG"));
  std::vector<std::string> names;
  FileInfo listed;
  host::WaitLimit time;
  ASSERT_EQ(fs_.list_folder(dir_, names, listed, time), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
}

// A name that is no UTF-8 (a record's code page 437 bytes as written) is
// no Windows name, so nothing is there: the walk goes on to the listing.
// It cannot be created either.
TEST_F(WindowsFileSystem, ANameThatIsNoUtf8NamesNothing) {
  FileInfo info;
  EXPECT_EQ(outcome_of(fs_.stat_at(dir_, "CAF\x82.LOG", info)), Outcome::kNotFound);
  EXPECT_EQ(outcome_of(open("DIR\x8e", {Use::kFolder})), Outcome::kNotFound);
  EXPECT_EQ(outcome_of(open("CAF\x82.LOG", {Use::kWrite, false, true})), Outcome::kBadName);
}

// Another process holds a file open for reading and lets nobody else
// write it: an open for writing is had once it lets go, within the wait of
// the lock that follows; the probe of a dry run says so without waiting.
TEST_F(WindowsFileSystem, AnOpenRefusedForSharingIsWaitedForByTheLock) {
  folder_.write("NODE1.LOG", "x");
  const std::wstring path = (folder_.path() / "NODE1.LOG").wstring();
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  int reader = open("NODE1.LOG", {Use::kRead});
  ASSERT_GE(reader, 0);
  EXPECT_EQ(outcome_of(fs_.lock_held(reader, LockKind::kExclusive, kAllData)), Outcome::kOpenByOthers);
  int log = open("NODE1.LOG", {Use::kReadWrite, true});
  ASSERT_GE(log, 0) << "no failure before the wait";
  FileInfo info;
  EXPECT_EQ(fs_.stat_fd(log, info), 0);
  EXPECT_EQ(info.size, 1);
  EXPECT_EQ(outcome_of(fs_.lock(log, LockKind::kExclusive, kAllData, no_wait_)), Outcome::kOpenByOthers);
  EXPECT_EQ(outcome_of(fs_.write(log, "y", 1)), Outcome::kOpenByOthers);
  CloseHandle(holder);
  EXPECT_EQ(fs_.lock_held(reader, LockKind::kExclusive, kAllData), 0);
  WaitLimit limit{5000, 5000};
  EXPECT_EQ(fs_.lock(log, LockKind::kExclusive, kAllData, limit), 0);
  EXPECT_EQ(fs_.write(log, "y", 1), 1);
  EXPECT_EQ(folder_.read("NODE1.LOG"), "xy");
}

// Reasons in Windows' own words, never the C library's: for the error a
// result keeps, and for an outcome given without one.
TEST(Reasons, AreWindowsOwnWords) {
  const struct {
    Outcome outcome;
    DWORD windows;
  } cases[] = {{Outcome::kNotFound, ERROR_PATH_NOT_FOUND},
               {Outcome::kRefused, ERROR_ACCESS_DENIED},
               {Outcome::kNoRoom, ERROR_DISK_FULL},
               {Outcome::kNoDevice, ERROR_INVALID_DRIVE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.outcome));
    std::string words = windows_testing::system_words(c.windows);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(reason_of(failure(c.outcome, int(c.windows))), words);
    EXPECT_EQ(reason_of(failure(c.outcome)), words);
  }
  EXPECT_EQ(reason_of(failure(Outcome::kNoRoom, ERROR_NOT_ENOUGH_QUOTA)),
            windows_testing::system_words(ERROR_NOT_ENOUGH_QUOTA));
  EXPECT_EQ(reason_of(failure(Outcome::kOpenByOthers, ERROR_SHARING_VIOLATION)), kOpenByOthersWords);
}

// Windows' errors end the run with the run errors the README gives the
// POSIX errors of the same meaning.
TEST(Outcomes, WindowsErrorsBecomeTheirRunErrors) {
  const struct {
    DWORD windows;
    int run_error;
  } cases[] = {
      {ERROR_DISK_FULL, kDiskFull},
      {ERROR_NOT_ENOUGH_QUOTA, kDiskFull},
      {ERROR_FILE_TOO_LARGE, kDiskFull},
      {ERROR_PATH_NOT_FOUND, kPathNotFound},
      {ERROR_DIRECTORY, kPathNotFound},
      {ERROR_CANT_RESOLVE_FILENAME, kPathNotFound},
      {ERROR_WRITE_PROTECT, kPermissionDenied},
      {ERROR_SHARING_VIOLATION, kPermissionDenied},
      {ERROR_LOCK_VIOLATION, kPermissionDenied},
      {ERROR_ACCESS_DENIED, kPathFileAccessError},
      {ERROR_GEN_FAILURE, kDeviceIoError},
      {ERROR_TOO_MANY_OPEN_FILES, kTooManyFiles},
      {ERROR_FILENAME_EXCED_RANGE, kBadFileName},
      {ERROR_INVALID_DRIVE, kDeviceUnavailable},
      {ERROR_BAD_NETPATH, kDeviceUnavailable},
      {ERROR_SEM_TIMEOUT, kDeviceTimeout},
      {ERROR_NOT_READY, kDiskNotReady},
      {ERROR_NOT_ENOUGH_MEMORY, kOutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(run_error_for(outcome_for_windows_error(c.windows), FileOp::kOpen), c.run_error);
  }
}

// A name is one entry of its folder: no stream of a file, no path, and a
// device name is a file of that name.
TEST_F(WindowsFileSystem, ANameIsOneEntryTakenLiterally) {
  folder_.write("NODE1.LOG", "x");
  EXPECT_EQ(outcome_of(open("NODE1.LOG:HIDDEN", {Use::kWrite}, true)), Outcome::kBadName);
  EXPECT_EQ(outcome_of(open("..\\NODE1.LOG", {Use::kRead})), Outcome::kBadName);
  int aux = fs_.open_at(dir_, "AUX", {Use::kWrite, false, true});
  ASSERT_GE(aux, 0);
  FileInfo info;
  EXPECT_EQ(fs_.stat_fd(aux, info), 0);
  EXPECT_EQ(info.kind, FileKind::kRegular);
  // Only a literal name reaches it again; a plain path would be the device.
  fs_.close(aux);
  EXPECT_EQ(fs_.unlink_at(dir_, "AUX"), 0);
}

TEST_F(WindowsFileSystem, FoldersAreWalkedByHandles) {
  folder_.write("SUB/NODE1.LOG", "x");
  int sub = open("sub", {Use::kFolder});
  ASSERT_GE(sub, 0);
  EXPECT_EQ(outcome_of(fs_.open_at(sub, "NODE1.LOG", {Use::kFolder})), Outcome::kNotAFolder);
  FileInfo entry;
  ASSERT_EQ(fs_.stat_at(sub, "node1.log", entry), 0);
  EXPECT_EQ(entry.size, 1);
  // `..` goes back up; above a drive's own folder it stays there.
  int up = open("sub", {Use::kFolder});
  int back = fs_.open_at(up, "..", {Use::kFolder});
  ASSERT_GE(back, 0);
  opened_.push_back(back);
  FileInfo here, there;
  ASSERT_EQ(fs_.stat_fd(dir_, here), 0);
  ASSERT_EQ(fs_.stat_fd(back, there), 0);
  EXPECT_EQ(here.inode, there.inode);
  int root = fs_.open("C:\\", {Use::kFolder});
  ASSERT_GE(root, 0);
  opened_.push_back(root);
  int above = fs_.open_at(root, "..", {Use::kFolder});
  ASSERT_GE(above, 0);
  opened_.push_back(above);
  ASSERT_EQ(fs_.stat_fd(root, here), 0);
  ASSERT_EQ(fs_.stat_fd(above, there), 0);
  EXPECT_EQ(here.inode, there.inode);
  // An entry goes by its folder's handle.
  ASSERT_EQ(fs_.unlink_at(sub, "NODE1.LOG"), 0);
  EXPECT_FALSE(folder_.exists("SUB/NODE1.LOG"));
}

// Wine keeps no share modes for renames, which Windows does.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The walk holds each folder by a handle that shares no delete access:
// nobody can put another folder in its place while the run is in it.
TEST_F(WindowsFileSystem, AHeldFolderKeepsItsName) {
  if (under_wine()) GTEST_SKIP() << "Wine does not keep a folder held open from being renamed";
  folder_.write("SUB/NODE1.LOG", "x");
  int sub = open("SUB", {Use::kFolder});
  ASSERT_GE(sub, 0);
  std::filesystem::path held = folder_.path() / "SUB";
  EXPECT_FALSE(MoveFileW(held.wstring().c_str(), (folder_.path() / "MOVED").wstring().c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

TEST_F(WindowsFileSystem, NulIsADevice) {
  int null = fs_.open("NUL", {Use::kWrite});
  ASSERT_GE(null, 0);
  opened_.push_back(null);
  FileInfo info;
  ASSERT_EQ(fs_.stat_fd(null, info), 0);
  EXPECT_EQ(info.kind, FileKind::kCharDevice);
  WaitLimit limit;
  EXPECT_EQ(fs_.write_within(null, "stamp", 5, limit), 5);
  EXPECT_EQ(fs_.sync(null), 0);
}

// The run opens as its own account: there is nobody else to act as.
TEST(WindowsIdentity, TheRunIsItsOwnAccount) {
  FileSystem& fs = system_file_system();
  EXPECT_FALSE(fs.privileged());
  EXPECT_EQ(fs.act_as(fs.own_identity()), 0);
  EXPECT_EQ(outcome_of(fs.act_as({1000, 1000, {}})), Outcome::kNotPermitted);
  EXPECT_EQ(outcome_of(fs.become({1000, 1000, {}})), Outcome::kNotPermitted);
}

}  // namespace
}  // namespace host
