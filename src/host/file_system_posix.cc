#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/file_system.h"

namespace host {
namespace {

int minus_errno() { return errno ? -errno : -EIO; }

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
    info.size = st.st_size;
    info.regular = S_ISREG(st.st_mode);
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

  int close(int fd) override {
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close someone else's.
    if (::close(fd) != 0 && errno != EINTR) return minus_errno();
    return 0;
  }

  int unlink(const std::string& path) override {
    return ::unlink(path.c_str()) != 0 ? minus_errno() : 0;
  }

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
};

}  // namespace

FileSystem& posix_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace host
