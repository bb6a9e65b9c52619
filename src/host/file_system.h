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
  bool directory = false;
  // The same pair is the same file, however its path is spelled.
  unsigned long long device = 0;
  unsigned long long inode = 0;
  unsigned owner = 0;
  unsigned group = 0;
  unsigned links = 1;  // 0 once the file has been removed
};

enum class LockKind { kShared, kExclusive, kUnlock };

// A byte range; a length of 0 runs to the end of the file, however far it
// grows.
struct ByteRange {
  long long start = 0;
  long long length = 0;
};

// Locks the program keeps for its own bookkeeping lie at this offset and
// above, past any data a file will hold; a lock on a file's data stops short
// of them, so the two never meet, even on one file.
inline constexpr long long kBookkeepingLocks = 1LL << 62;
inline constexpr ByteRange kAllData{0, kBookkeepingLocks};

// Who a privileged run acts as when it opens a file.
struct Identity {
  unsigned user = 0;
  unsigned group = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const std::string& path, int flags, int mode) = 0;
  virtual int stat_fd(int fd, FileInfo& info) = 0;
  // Follows links: the file or folder the path reaches.
  virtual int stat_path(const std::string& path, FileInfo& info) = 0;
  virtual ssize_t pread(int fd, void* data, size_t size, off_t offset) = 0;
  virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) = 0;
  // Reads and writes at the current place of a device or stream, where
  // offsets mean nothing; on a file opened for appending, at its true end.
  virtual ssize_t read(int fd, void* data, size_t size) = 0;
  virtual ssize_t write(int fd, const void* data, size_t size) = 0;
  // Writes all of `data` to a device or pipe opened without blocking,
  // waiting up to `wait_ms` for it to take the bytes; -ETIMEDOUT after that.
  virtual ssize_t write_within(int fd, const void* data, size_t size, int wait_ms) = 0;
  // Where the descriptor stands: after an append, the end of what it wrote.
  virtual long long position(int fd) = 0;
  // Turns writing at the true end (O_APPEND) on or off.
  virtual int set_append(int fd, bool on) = 0;
  virtual int truncate(int fd, long long size) = 0;
  virtual int sync(int fd) = 0;
  virtual int change_owner(int fd, const Identity& owner) = 0;
  // A lock held by the open file (not the process), which other processes
  // and other opens of the same file see; NFS and SMB carry it. Waits up to
  // `wait_ms` while others hold a conflicting lock; -EAGAIN after that. A
  // file system that keeps no locks grants every one: nobody there can be
  // excluded by them.
  virtual int lock(int fd, LockKind kind, ByteRange range, int wait_ms) = 0;
  virtual int close(int fd) = 0;
  virtual int unlink(const std::string& path) = 0;
  // Whether the file at `path` could be written, or, for a folder, a file
  // created in it, by the identity the run acts as now; changes nothing.
  virtual int can_write(const std::string& path, bool folder) = 0;
  virtual int list_dir(const std::string& path, std::vector<std::string>& names) = 0;

  // Whether the run may act as other users (it runs as root).
  virtual bool privileged() = 0;
  // Permission checks and new files use `who` from now on: the file-system
  // identity only, so signals and the terminal are not affected.
  virtual int act_as(const Identity& who) = 0;
  // The run's own identity, to return to.
  virtual Identity own_identity() = 0;
};

// The host's own file system.
FileSystem& posix_file_system();

}  // namespace host
