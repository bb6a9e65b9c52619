#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <poll.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "host/clock.h"
#include "host/file_system.h"
#include "host/outcomes_posix.h"
#include "host/process.h"

namespace host {
namespace {

// The failed result for what the last call left in errno.
int failure_of_errno() { return errno_failure(errno != 0 ? errno : EIO); }

FileKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kLink;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kRegular;
}

void fill_info(const struct stat& st, FileInfo& info) {
  info.size = st.st_size;
  info.kind = kind_of(st.st_mode);
  info.permissions = unsigned(st.st_mode & 07777);
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.links = unsigned(st.st_nlink);
}

int folder_fd(int dir) { return dir == kCurrentFolder ? AT_FDCWD : dir; }

int open_flags(OpenMode mode) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode.use) {
    case Use::kRead: flags |= O_RDONLY | O_NONBLOCK; break;
    case Use::kWrite: flags |= O_WRONLY | O_NONBLOCK; break;
    case Use::kReadWrite: flags |= O_RDWR | O_NONBLOCK; break;
    case Use::kFolder: flags |= O_PATH | O_DIRECTORY; break;
    case Use::kLookUp: flags |= O_PATH; break;
  }
  if (mode.append) flags |= O_APPEND;
  if (mode.create_new) flags |= O_CREAT | O_EXCL;
  return flags;
}

// The file systems whose files are the kernel's switches and reports.
bool kernel_magic(unsigned long type) {
  switch (type) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0xcafe4a11:  // bpf
    case 0x62656570:  // configfs
    case 0xde5e81e4:  // efivarfs
    case 0x6165676c:  // pstore
    case 0xf97cff8c:  // selinuxfs
    case 0x43415d53:  // smackfs
    case 0x42494e4d:  // binfmt_misc
    case 0x65735543:  // fusectl
    case 0x1cd1:      // devpts
    case 0x19800202:  // mqueue
      return true;
    default: return false;
  }
}

// An open that follows links as the kernel does, but no link of the
// kernel's own: /proc/self/fd/N would lead to what the run opened as root.
// A kernel without openat2 follows every link.
int open_following(int dir, const char* name, int flags) {
  // openat2 refuses the flags an O_PATH open has no use for.
  if (flags & O_PATH) flags &= O_PATH | O_DIRECTORY | O_CLOEXEC;
  open_how how{};
  how.flags = unsigned(flags);
  how.mode = (flags & O_CREAT) ? 0666 : 0;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  static bool have_openat2 = true;
  if (have_openat2) {
    long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return int(fd);
    have_openat2 = false;
  }
  return ::openat(dir, name, flags, 0666);
}

// Who an identity's supplementary groups are, as setgroups takes them.
std::vector<gid_t> group_list(const Identity& who) { return {who.groups.begin(), who.groups.end()}; }

// The names in the folder open as `fd`, read with getdents64. 0 or the
// failed result.
int read_names(int fd, std::vector<std::string>& names) {
  alignas(dirent64) char buffer[32768];
  for (;;) {
    ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno_failure(errno) : 0;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      names.emplace_back(entry->d_name);
      at += entry->d_reclen;
    }
  }
}

// Whether process folder `pid` of /proc (open as `proc`) holds the file
// open for reading. The mode of an entry of its fd folder is how that
// descriptor was opened: read bits for reading.
bool holds_for_reading(int proc, const std::string& pid, dev_t device, ino_t inode) {
  int fds = ::openat(proc, (pid + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return false;  // gone, or not this run's to look at
  std::vector<std::string> names;
  read_names(fds, names);
  bool reading = false;
  for (const std::string& name : names) {
    struct stat target;
    struct stat link;
    if (name[0] == '.' || ::fstatat(fds, name.c_str(), &target, 0) != 0) continue;
    if (target.st_dev != device || target.st_ino != inode) continue;
    if (::fstatat(fds, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && (link.st_mode & S_IRUSR)) {
      reading = true;
      break;
    }
  }
  ::close(fds);
  return reading;
}

class PosixFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode) override {
    int fd;
    do {
      fd = ::open(path.c_str(), open_flags(mode), 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? failure_of_errno() : fd;
  }

  int open_at(int dir, const std::string& name, OpenMode mode) override {
    int fd;
    do {
      fd = mode.follow ? open_following(folder_fd(dir), name.c_str(), open_flags(mode))
                       : ::openat(folder_fd(dir), name.c_str(), open_flags(mode) | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? failure_of_errno() : fd;
  }

  int stat_at(int dir, const std::string& name, FileInfo& info) override {
    struct stat st;
    if (::fstatat(folder_fd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failure_of_errno();
    fill_info(st, info);
    return 0;
  }

  int look_up_at(int dir, const std::string& name, FileInfo& info) override {
    struct stat st;
    if (::fstatat(folder_fd(dir), name.c_str(), &st, 0) != 0) return failure_of_errno();
    fill_info(st, info);
    return 0;
  }

  int read_link_at(int dir, const std::string& name, std::string& target) override {
    char buffer[4096];
    ssize_t n = ::readlinkat(folder_fd(dir), name.c_str(), buffer, sizeof buffer);
    // EINVAL: the entry is there, and no link.
    if (n < 0) return errno == EINVAL ? failure(Outcome::kNotALink, EINVAL) : failure_of_errno();
    if (size_t(n) == sizeof buffer) return errno_failure(ENAMETOOLONG);
    target.assign(buffer, size_t(n));
    return 0;
  }

  int stat_fd(int fd, FileInfo& info) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return failure_of_errno();
    fill_info(st, info);
    return 0;
  }

  long long pread(int fd, void* data, size_t size, long long offset) override {
    ssize_t n;
    do {
      n = ::pread(fd, data, size, off_t(offset));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? failure_of_errno() : n;
  }

  long long pwrite(int fd, const void* data, size_t size, long long offset) override {
    ssize_t n;
    if (in_place(fd)) {
      // Written at `offset` though the descriptor appends: one call, the
      // descriptor's flags left alone. A kernel older than 6.9 does not know
      // the flag; there the descriptor stops appending instead.
      iovec part{const_cast<void*>(data), size};
      do {
        n = ::pwritev2(fd, &part, 1, off_t(offset), RWF_NOAPPEND);
      } while (n < 0 && errno == EINTR);
      if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL)) return n < 0 ? failure_of_errno() : n;
      no_append_flag_ = false;
      forget_in_place(fd);
      if (int rc = clear_append(fd); rc != 0) return rc;
    }
    do {
      n = ::pwrite(fd, data, size, off_t(offset));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? failure_of_errno() : n;
  }

  long long read(int fd, void* data, size_t size) override {
    ssize_t n = ::read(fd, data, size);
    return n < 0 ? failure_of_errno() : n;
  }

  long long write(int fd, const void* data, size_t size) override {
    ssize_t n;
    do {
      n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? failure_of_errno() : n;
  }

  long long write_within(int fd, const void* data, size_t size, WaitLimit& limit) override {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    long long deadline = -1;
    while (done < size) {
      ssize_t n = ::write(fd, bytes + done, size - done);
      if (n > 0) {
        done += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return failure_of_errno();
      long long left = wait_left(deadline, limit);
      if (left <= 0) return failure(Outcome::kTookNoMore);
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, int(left)) < 0 && errno != EINTR) return failure_of_errno();
    }
    return (long long)done;
  }

  long long position(int fd) override {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? failure_of_errno() : at;
  }

  int set_append(int fd, bool on) override {
    // Turned off, the descriptor keeps appending for write() and is written
    // in place by pwrite() (the only writes made at an offset), which costs
    // no call of its own.
    if (!on && no_append_flag_) {
      if (!in_place(fd)) in_place_.push_back(fd);
      return 0;
    }
    forget_in_place(fd);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return failure_of_errno();
    flags = on ? flags | O_APPEND : flags & ~O_APPEND;
    return ::fcntl(fd, F_SETFL, flags) != 0 ? failure_of_errno() : 0;
  }

  int truncate(int fd, long long size) override {
    int rc;
    do {
      rc = ::ftruncate(fd, off_t(size));
    } while (rc != 0 && errno == EINTR);
    return rc != 0 ? failure_of_errno() : 0;
  }

  int sync(int fd) override {
    if (::fsync(fd) == 0) return 0;
    // A file that keeps nothing to sync (a device, some FUSE file systems).
    if (errno == EINVAL || errno == EROFS || errno == ENOSYS || errno == EOPNOTSUPP) return 0;
    return failure_of_errno();
  }

  int lock(int fd, LockKind kind, ByteRange range, WaitLimit& limit) override {
    struct flock request = lock_request(kind, range);
    long long deadline = -1;
    int pause = 1;
    for (;;) {
      if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
      int error = errno;
      if (error == EINTR) continue;
      // A kernel or file system that keeps no such locks.
      if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return 0;
      if (error != EAGAIN && error != EACCES) return errno_failure(error);
      // Polled rather than waited for in the kernel, which could not be
      // bounded in time without a timer signal.
      long long left = wait_left(deadline, limit);
      if (left <= 0) return failure(Outcome::kHeldByOthers);
      pause_ms(int(std::min<long long>(pause, left)));
      pause = std::min(pause * 2, 50);
    }
  }

  int lock_held(int fd, LockKind kind, ByteRange range) override {
    struct flock request = lock_request(kind, range);
    if (::fcntl(fd, F_OFD_GETLK, &request) == 0) return request.l_type == F_UNLCK ? 0 : 1;
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return failure_of_errno();
  }

  int close(int fd) override {
    forget_in_place(fd);
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close someone else's.
    if (::close(fd) != 0 && errno != EINTR) return failure_of_errno();
    return 0;
  }

  int can_write_at(int dir, const std::string& name) override {
    int mode = name.empty() ? W_OK | X_OK : W_OK;
    const char* entry = name.empty() ? "." : name.c_str();
    return ::faccessat(folder_fd(dir), entry, mode, AT_EACCESS) != 0 ? failure_of_errno() : 0;
  }

  int unlink_at(int dir, const std::string& name) override {
    return ::unlinkat(folder_fd(dir), name.c_str(), 0) != 0 ? failure_of_errno() : 0;
  }

  // Read with getdents64 on a descriptor of its own: readdir's stream would
  // cost three calls more per folder to set up.
  int list_folder(int dir, std::vector<std::string>& names, FileInfo& folder, WaitLimit& time) override {
    names.clear();
    if (out_of_time(time)) return failure(Outcome::kOutOfTime);
    int fd = ::openat(folder_fd(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure_of_errno();
    struct stat st;
    int result = ::fstat(fd, &st) == 0 ? 0 : failure_of_errno();
    if (result == 0) fill_info(st, folder);
    alignas(dirent64) char buffer[32768];
    size_t bytes = 0;
    while (result == 0) {
      ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result = n < 0 ? failure_of_errno() : 0;
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        names.emplace_back(entry->d_name);
        bytes += names.back().size();
        at += entry->d_reclen;
      }
      if (names.size() > kMostListedNames || bytes > kMostListedBytes) result = failure(Outcome::kFolderTooLarge);
      if (result == 0 && out_of_time(time)) result = failure(Outcome::kOutOfTime);
    }
    if (result != 0) names.clear();
    ::close(fd);
    return result;
  }

  int on_kernel_file_system(int fd) override {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return failure_of_errno();
    return kernel_magic((unsigned long)fs.f_type) ? 1 : 0;
  }

  int current_path(std::string& path) override {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return failure_of_errno();
    path = buffer;
    return 0;
  }

  // flock on the folder itself: every run that makes files there opens the
  // same folder, whatever path it came by.
  int lock_folder(int dir, WaitLimit& limit) override {
    int fd;
    do {
      fd = ::openat(folder_fd(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failure_of_errno();
    long long deadline = -1;
    int pause = 1;
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      int error = errno;
      if (error == EINTR) continue;
      // NFS takes flock for a lock on bytes, which a folder open for reading
      // cannot hold; other file systems keep none.
      if (error == EBADF || error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return fd;
      long long left = error == EWOULDBLOCK ? wait_left(deadline, limit) : 0;
      if (left <= 0) {
        ::close(fd);
        return error == EWOULDBLOCK ? failure(Outcome::kHeldByOthers) : errno_failure(error);
      }
      pause_ms(int(std::min<long long>(pause, left)));
      pause = std::min(pause * 2, 50);
    }
  }

  int create_unnamed(int dir) override {
    int fd;
    do {
      fd = ::openat(folder_fd(dir), ".", O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    // A kernel or file system without unnamed files says so in these ways.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS) return errno_failure(EOPNOTSUPP);
    return failure_of_errno();
  }

  // Through the descriptor's entry in /proc, which a run acting as another
  // user may use; linking the descriptor itself needs a privilege that
  // acting as another user drops.
  int give_name(int fd, int dir, const std::string& name) override {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder_fd(dir), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return failure_of_errno();
    return ::linkat(fd, "", folder_fd(dir), name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : failure_of_errno();
  }

  long reader_of(unsigned long long device, unsigned long long inode) override {
    int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return failure_of_errno();
    std::vector<std::string> names;
    int rc = read_names(proc, names);
    const std::string self = std::to_string(::getpid());
    long reader = 0;
    for (const std::string& name : names) {
      if (rc < 0 || name == self || name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (holds_for_reading(proc, name, dev_t(device), ino_t(inode))) {
        reader = std::strtol(name.c_str(), nullptr, 10);
        break;
      }
    }
    ::close(proc);
    return rc < 0 ? rc : reader;
  }

  int file_flags(int fd, FileFlags& flags) override {
    flags = FileFlags{};
    int attributes = 0;  // the kernel reads and writes an int, whatever the macro says
    if (::ioctl(fd, FS_IOC_GETFLAGS, &attributes) != 0) {
      // A file system that keeps no such flags.
      if (errno == ENOTTY || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
      return failure_of_errno();
    }
    flags.append_only = attributes & FS_APPEND_FL;
    flags.immutable = attributes & FS_IMMUTABLE_FL;
    return 0;
  }

  int space_for(int fd, long long end, bool new_file, Space& space) override {
    space = Space{};
    struct rlimit limit;
    space.past_size_limit = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                            (unsigned long long)end > limit.rlim_cur;
    struct statvfs vfs;
    struct stat st;
    bool here = fd == kCurrentFolder;
    if ((here ? ::statvfs(".", &vfs) : ::fstatvfs(fd, &vfs)) != 0) return failure_of_errno();
    if ((here ? ::stat(".", &st) : ::fstat(fd, &st)) != 0) return failure_of_errno();
    space.device = st.st_dev;
    unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // A file system that counts no blocks (one without a size, a network
    // share that does not say) cannot tell.
    if (vfs.f_blocks == 0 || unit == 0) return 0;
    unsigned long long allocated = new_file ? 0 : (unsigned long long)st.st_blocks * 512;
    unsigned long long wanted = ((unsigned long long)end + unit - 1) / unit * unit;
    space.blocks_needed = wanted > allocated ? (long long)((wanted - allocated + unit - 1) / unit) : 0;
    // The blocks kept for root are the run's too only with CAP_SYS_RESOURCE.
    bool reserved_too = effective_capabilities() & (1ULL << CAP_SYS_RESOURCE);
    space.blocks_free = (long long)(reserved_too ? vfs.f_bfree : vfs.f_bavail);
    if (vfs.f_files != 0) space.inodes_free = (long long)vfs.f_favail;
    space.known = true;
    return 0;
  }

  bool privileged() override { return own().user == 0; }

  // The identity stays until another is asked for: runs of logs in one
  // user's folders switch once. The groups go first, so that no moment
  // has the new user with the old groups; setgroups is the process's, which
  // is one thread.
  int act_as(const Identity& who) override {
    // A run starts acting as itself.
    if (!acting_known_) {
      acting_ = own_identity();
      acting_known_ = true;
    }
    if (acting_.user == who.user && acting_.group == who.group && acting_.groups == who.groups) return 0;
    std::vector<gid_t> groups = group_list(who);
    if (::setgroups(groups.size(), groups.data()) != 0) {
      acting_ = {~0U, ~0U, {}};
      return failure_of_errno();
    }
    ::setfsgid(who.group);
    ::setfsuid(who.user);
    // The calls report no failure; asking again does. A run that cannot
    // take the identity must not go on as itself.
    if (unsigned(::setfsuid(-1)) != who.user || unsigned(::setfsgid(-1)) != who.group) {
      acting_ = {~0U, ~0U, {}};
      return errno_failure(EPERM);
    }
    acting_ = who;
    return 0;
  }

  int act_as_user(unsigned user) override {
    if (acting_known_ && acting_.user == user) return 0;
    Identity who;
    if (int rc = identity_of(user, who); rc < 0) return rc;
    return act_as(who);
  }

  // Asked once per user and run: the database is files or a network.
  int identity_of(unsigned user, Identity& who) override {
    if (user == own().user) {
      who = own();
      return 0;
    }
    auto known = users_.find(user);
    if (known != users_.end()) {
      who = known->second;
      return who.user == user ? 0 : errno_failure(ESRCH);
    }
    Identity found{~0U, ~0U, {}};
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* account = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &account) == 0 && account) {
      found = {user, unsigned(account->pw_gid), {}};
      std::vector<gid_t> groups(64);
      int count = int(groups.size());
      while (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0 &&
             size_t(count) > groups.size())
        groups.resize(size_t(count));
      groups.resize(size_t(std::max(count, 0)));
      found.groups.assign(groups.begin(), groups.end());
    }
    users_[user] = found;
    who = found;
    return found.user == user ? 0 : errno_failure(ESRCH);
  }

  // From the process's start-up data: no system call, until the run has
  // become someone else.
  Identity own_identity() override { return own(); }

  int drop_groups() override {
    if (::setgroups(0, nullptr) == 0) return 0;
    // A user namespace may forbid the call; a run with no groups to drop
    // has lost nothing.
    int error = errno;
    return ::getgroups(0, nullptr) == 0 ? 0 : errno_failure(error);
  }

  int become(const Identity& who) override {
    std::vector<gid_t> groups = group_list(who);
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(who.group, who.group, who.group) != 0 ||
        ::setresuid(who.user, who.user, who.user) != 0)
      return failure_of_errno();
    own_ = who;
    known_ = true;
    acting_ = who;
    acting_known_ = true;
    return 0;
  }

  bool group_is_users_own(const Identity& who) override {
    std::vector<char> buffer(16384);
    passwd user_entry{};
    passwd* user = nullptr;
    if (::getpwuid_r(who.user, &user_entry, buffer.data(), buffer.size(), &user) != 0 || !user) return false;
    if (user->pw_gid != who.group) return false;
    const std::string name = user->pw_name;
    group group_entry{};
    group* found = nullptr;
    if (::getgrgid_r(who.group, &group_entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    for (char** member = found->gr_mem; *member; ++member)
      if (name != *member) return false;
    return true;
  }

  std::string user_name(unsigned user) override {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return "";
    return found->pw_name;
  }

 private:
  const Identity& own() {
    if (!known_) {
      own_ = {unsigned(getauxval(AT_EUID)), unsigned(getauxval(AT_EGID)), {}};
      known_ = true;
    }
    return own_;
  }

  bool in_place(int fd) const { return std::find(in_place_.begin(), in_place_.end(), fd) != in_place_.end(); }
  void forget_in_place(int fd) { std::erase(in_place_, fd); }
  static int clear_append(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return failure_of_errno();
    return 0;
  }

  // Descriptors that append but are written in place at an offset, and
  // whether the kernel takes the flag that does it (RWF_NOAPPEND).
  std::vector<int> in_place_;
  bool no_append_flag_ = true;

  static struct flock lock_request(LockKind kind, ByteRange range) {
    struct flock request {};
    request.l_type = kind == LockKind::kShared ? F_RDLCK : kind == LockKind::kExclusive ? F_WRLCK : F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = off_t(range.start);
    request.l_len = off_t(range.length);
    return request;
  }

  Identity own_;
  bool known_ = false;
  Identity acting_;
  bool acting_known_ = false;
  std::map<unsigned, Identity> users_;  // a user the database lacks: ~0U
};

}  // namespace

FileSystem& posix_file_system() {
  static PosixFileSystem fs;
  return fs;
}

FileSystem& system_file_system() { return posix_file_system(); }

}  // namespace host
