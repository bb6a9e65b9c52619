#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/auxv.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/clock.h"
#include "host/file_system.h"

namespace host {
namespace {

int minus_errno() { return errno ? -errno : -EIO; }

void fill_info(const struct stat& st, FileInfo& info) {
  info.size = st.st_size;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.links = unsigned(st.st_nlink);
}

// Time left until `deadline`, which is set at the first wait: a call that
// never has to wait never reads the clock.
long long left_until(long long& deadline, int wait_ms) {
  if (deadline < 0) deadline = monotonic_ms() + wait_ms;
  return deadline - monotonic_ms();
}

class PosixFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, int flags, int mode) override {
    int fd;
    do {
      fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? minus_errno() : fd;
  }

  int stat_fd(int fd, FileInfo& info) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return minus_errno();
    fill_info(st, info);
    return 0;
  }

  int stat_path(const std::string& path, FileInfo& info) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return minus_errno();
    fill_info(st, info);
    return 0;
  }

  ssize_t pread(int fd, void* data, size_t size, off_t offset) override {
    ssize_t n;
    do {
      n = ::pread(fd, data, size, offset);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? minus_errno() : n;
  }

  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    ssize_t n;
    do {
      n = ::pwrite(fd, data, size, offset);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? minus_errno() : n;
  }

  ssize_t read(int fd, void* data, size_t size) override {
    ssize_t n = ::read(fd, data, size);
    return n < 0 ? minus_errno() : n;
  }

  ssize_t write(int fd, const void* data, size_t size) override {
    ssize_t n;
    do {
      n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? minus_errno() : n;
  }

  ssize_t write_within(int fd, const void* data, size_t size, int wait_ms) override {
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
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return minus_errno();
      long long left = left_until(deadline, wait_ms);
      if (left <= 0) return -ETIMEDOUT;
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, int(left)) < 0 && errno != EINTR) return minus_errno();
    }
    return ssize_t(done);
  }

  long long position(int fd) override {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? minus_errno() : at;
  }

  int set_append(int fd, bool on) override {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return minus_errno();
    flags = on ? flags | O_APPEND : flags & ~O_APPEND;
    return ::fcntl(fd, F_SETFL, flags) != 0 ? minus_errno() : 0;
  }

  int truncate(int fd, long long size) override {
    int rc;
    do {
      rc = ::ftruncate(fd, off_t(size));
    } while (rc != 0 && errno == EINTR);
    return rc != 0 ? minus_errno() : 0;
  }

  int sync(int fd) override {
    if (::fsync(fd) == 0) return 0;
    // A file that keeps nothing to sync (a device, some FUSE file systems).
    if (errno == EINVAL || errno == EROFS || errno == ENOSYS || errno == EOPNOTSUPP) return 0;
    return minus_errno();
  }

  int change_owner(int fd, const Identity& owner) override {
    return ::fchown(fd, owner.user, owner.group) != 0 ? minus_errno() : 0;
  }

  int lock(int fd, LockKind kind, ByteRange range, int wait_ms) override {
    struct flock request {};
    request.l_type = kind == LockKind::kShared ? F_RDLCK : kind == LockKind::kExclusive ? F_WRLCK : F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = off_t(range.start);
    request.l_len = off_t(range.length);
    long long deadline = -1;
    int pause = 1;
    for (;;) {
      if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
      int error = errno;
      if (error == EINTR) continue;
      // A kernel or file system that keeps no such locks.
      if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return 0;
      if (error != EAGAIN && error != EACCES) return -error;
      // Polled rather than waited for in the kernel, which could not be
      // bounded in time without a timer signal.
      long long left = left_until(deadline, wait_ms);
      if (left <= 0) return -EAGAIN;
      pause_ms(int(std::min<long long>(pause, left)));
      pause = std::min(pause * 2, 50);
    }
  }

  int close(int fd) override {
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close someone else's.
    if (::close(fd) != 0 && errno != EINTR) return minus_errno();
    return 0;
  }

  int can_write(const std::string& path, bool folder) override {
    int mode = folder ? W_OK | X_OK : W_OK;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) != 0 ? minus_errno() : 0;
  }

  int unlink(const std::string& path) override { return ::unlink(path.c_str()) != 0 ? minus_errno() : 0; }

  int list_dir(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return minus_errno();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    int error = errno;
    ::closedir(dir);
    return error ? -error : 0;
  }

  bool privileged() override { return own_identity().user == 0; }

  int act_as(const Identity& who) override {
    ::setfsgid(who.group);
    ::setfsuid(who.user);
    // The calls report no failure; asking again does. A run that cannot
    // take the identity must not go on as itself.
    if (unsigned(::setfsuid(-1)) != who.user || unsigned(::setfsgid(-1)) != who.group) return -EPERM;
    return 0;
  }

  // From the process's start-up data: no system call.
  Identity own_identity() override {
    static const Identity own{unsigned(getauxval(AT_EUID)), unsigned(getauxval(AT_EGID))};
    return own;
  }
};

}  // namespace

FileSystem& posix_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace host
