// Faults for the file-system seam: a layer over the real file system that
// fails chosen calls with a chosen errno or makes a write short, and keeps
// track of the descriptors it has handed out so a test can see that a run
// closed them all. Faults the host can make for real (a directory where a
// file should be, /dev/full, a read-only file for a user who is not root, a
// low descriptor limit) are made with `run_program_limited`.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "support/launch.h"

namespace testing_support {

enum class FsOp {
  kOpen,
  kStatFd,
  kStatPath,
  kPread,
  kPwrite,
  kRead,
  kWrite,
  kWriteWithin,
  kPosition,
  kSetAppend,
  kTruncate,
  kSync,
  kChangeOwner,
  kLock,
  kClose,
  kUnlink,
  kCanWrite,
  kListDir,
  kActAs,
};

std::string_view fs_op_name(FsOp op);

struct Fault {
  FsOp op = FsOp::kOpen;
  // Only calls on a path that contains this text count; empty: every call.
  // A descriptor's path is the one it was opened with, or a name given with
  // `name_fd`.
  std::string path;
  int nth = 1;               // the first matching call to fail, counted from 1
  int times = 1;             // how many matching calls fail from there; -1: all
  int error = 0;             // the errno to fail with
  bool short_write = false;  // instead: write only half the bytes and say so
};

class FaultyFileSystem final : public host::FileSystem {
 public:
  explicit FaultyFileSystem(host::FileSystem& real);
  FaultyFileSystem();

  void add(const Fault& fault) { faults_.push_back({fault, 0}); }
  void name_fd(int fd, std::string name) { names_[fd] = std::move(name); }

  // How many times a fault has struck so far.
  int struck() const { return struck_; }
  // Descriptors opened through this layer and not closed yet.
  int open_count() const { return int(open_.size()); }
  // Every path handed to open, unlink and list_dir, in order.
  const std::vector<std::string>& paths() const { return paths_; }

  // How many times `op` was called.
  int calls(FsOp op) const;

  int open(const std::string& path, int flags, int mode) override;
  int stat_fd(int fd, host::FileInfo& info) override;
  int stat_path(const std::string& path, host::FileInfo& info) override;
  ssize_t pread(int fd, void* data, size_t size, off_t offset) override;
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override;
  ssize_t read(int fd, void* data, size_t size) override;
  ssize_t write(int fd, const void* data, size_t size) override;
  ssize_t write_within(int fd, const void* data, size_t size, int wait_ms) override;
  long long position(int fd) override;
  int set_append(int fd, bool on) override;
  int truncate(int fd, long long size) override;
  int sync(int fd) override;
  int change_owner(int fd, const host::Identity& owner) override;
  int lock(int fd, host::LockKind kind, host::ByteRange range, int wait_ms) override;
  int close(int fd) override;
  int unlink(const std::string& path) override;
  int can_write(const std::string& path, bool folder) override;
  int list_dir(const std::string& path, std::vector<std::string>& names) override;
  bool privileged() override { return real_.privileged(); }
  int act_as(const host::Identity& who) override;
  host::Identity own_identity() override { return real_.own_identity(); }

 private:
  struct Armed {
    Fault fault;
    int seen;
  };
  // The fault that strikes this call, if any.
  const Fault* strike(FsOp op, const std::string& path);
  std::string fd_path(int fd) const;

  host::FileSystem& real_;
  std::vector<Armed> faults_;
  std::map<int, std::string> open_;
  std::map<int, std::string> names_;
  std::vector<std::string> paths_;
  std::map<FsOp, int> calls_;
  int struck_ = 0;
};

// The failures the host can give a file operation, each with the run error
// it must end in.
struct Failure {
  const char* name;
  int error;  // errno; 0 with a short write
  int run_error;
};
extern const Failure kFailures[8];
extern const Failure kShortWrite;

// Whether `output` ends with the error report of `run_error`.
bool is_report_of(const std::string& output, int run_error);

}  // namespace testing_support
