// The file-system seam. Every file operation of the program goes through
// this interface, so tests can put a fault-injecting or logging layer in
// front of the real host. Results follow the kernel's convention: a value
// of zero or more on success, minus errno on failure.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace host {

struct FileInfo {
  long long size = 0;
  bool regular = true;  // false for devices, pipes and the like
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const std::string& path, int flags, int mode) = 0;
  virtual int stat_fd(int fd, FileInfo& info) = 0;
  virtual ssize_t pread(int fd, void* data, size_t size, off_t offset) = 0;
  virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) = 0;
  // Reads and writes at the current place of a device or stream, where
  // offsets mean nothing.
  virtual ssize_t read(int fd, void* data, size_t size) = 0;
  virtual ssize_t write(int fd, const void* data, size_t size) = 0;
  virtual int close(int fd) = 0;
  virtual int unlink(const std::string& path) = 0;
  virtual int list_dir(const std::string& path, std::vector<std::string>& names) = 0;
};

// The host's own file system.
FileSystem& posix_file_system();

}  // namespace host
