// Faults for the file-system seam: a layer over the real file system that
// fails chosen calls with a chosen errno or makes a write short (each call
// that can fail has a kind of its own; those that cannot, such as
// `privileged`, pass through), and keeps
// track of the descriptors it has handed out so a test can see that a run
// closed them all. Faults the host can make for real (a directory where a
// file should be, /dev/full, a read-only file for a user who is not root, a
// low descriptor limit) are made with `run_program_limited`.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "support/forwarding_fs.h"
#include "support/launch.h"

namespace testing_support {

enum class FsOp {
  kOpen,
  kOpenAt,
  kStatFd,
  kOnKernelFs,
  kStatAt,
  kLookUp,
  kReadLink,
  kPread,
  kPwrite,
  kRead,
  kWrite,
  kWriteWithin,
  kPosition,
  kSetAppend,
  kTruncate,
  kSync,
  kLock,
  kLockHeld,
  kClose,
  kUnlink,
  kCanWrite,
  kListDir,
  kReaderOf,
  kCurrentPath,
  kIdentityOf,
  kDropGroups,
  kBecome,
  kActAsUser,
  kActAs,
  kLockFolder,
  kCreateUnnamed,
  kGiveName,
  kFileFlags,
  kSpaceFor,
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
  int error = 0;             // the errno to fail with, as the POSIX host gives it
  bool short_write = false;  // instead: write only half the bytes and say so
  // What another process does at that very moment, before the call fails,
  // or, with error 0 and no short write, before it goes on as it would.
  std::function<void()> meanwhile{};
};

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(host::FileSystem& real);
  FaultyFileSystem();

  void add(const Fault& fault) { faults_.push_back({fault, 0}); }
  void name_fd(int fd, std::string name) { names_[fd] = std::move(name); }
  // Another writer appends `bytes` to the file whose path contains `path`
  // just before the run's lock on it is taken, once.
  void grow_before_lock(std::string path, std::string bytes) { growth_.push_back({std::move(path), std::move(bytes)}); }

  // How many times a fault has struck so far.
  int struck() const { return struck_; }
  // Descriptors opened through this layer and not closed yet.
  int open_count() const { return int(open_.size()); }
  // Every path handed to open, unlink and list_folder, in order.
  const std::vector<std::string>& paths() const { return paths_; }
  // Every folder listed, in order.
  const std::vector<std::string>& listed() const { return listed_; }

  // How many times `op` was called.
  int calls(FsOp op) const;

  int open(const std::string& path, host::OpenMode mode) override;
  int stat_fd(int fd, host::FileInfo& info) override;
  int open_at(int dir, const std::string& name, host::OpenMode mode) override;
  int stat_at(int dir, const std::string& name, host::FileInfo& info) override;
  int look_up_at(int dir, const std::string& name, host::FileInfo& info) override;
  int read_link_at(int dir, const std::string& name, std::string& target) override;
  long long pread(int fd, void* data, size_t size, long long offset) override;
  long long pwrite(int fd, const void* data, size_t size, long long offset) override;
  long long read(int fd, void* data, size_t size) override;
  long long write(int fd, const void* data, size_t size) override;
  long long write_within(int fd, const void* data, size_t size, host::WaitLimit& limit) override;
  long long position(int fd) override;
  int set_append(int fd, bool on) override;
  int truncate(int fd, long long size) override;
  int sync(int fd) override;
  int lock(int fd, host::LockKind kind, host::ByteRange range, host::WaitLimit& limit) override;
  int lock_held(int fd, host::LockKind kind, host::ByteRange range) override;
  int close(int fd) override;
  int unlink_at(int dir, const std::string& name) override;
  int can_write_at(int dir, const std::string& name) override;
  int list_folder(int dir, std::vector<std::string>& names, host::FileInfo& folder, host::WaitLimit& time) override;
  int on_kernel_file_system(int fd) override;
  long reader_of(unsigned long long device, unsigned long long inode) override;
  int current_path(std::string& path) override;
  int lock_folder(int dir, host::WaitLimit& limit) override;
  int create_unnamed(int dir) override;
  int give_name(int fd, int dir, const std::string& name) override;
  int file_flags(int fd, host::FileFlags& flags) override;
  int space_for(int fd, long long end, bool new_file, host::Space& space) override;
  int act_as(const host::Identity& who) override;
  int act_as_user(unsigned user) override;
  int identity_of(unsigned user, host::Identity& who) override;
  int drop_groups() override;
  int become(const host::Identity& who) override;

 private:
  struct Armed {
    Fault fault;
    int seen;
  };
  // The fault that strikes this call, if any.
  const Fault* strike(FsOp op, const std::string& path);
  std::string fd_path(int fd) const;
  // The path of entry `name` of the folder open as `dir`.
  std::string at_path(int dir, const std::string& name) const;

  host::FileSystem& real_;  // the file system the base forwards to
  std::vector<Armed> faults_;
  std::map<int, std::string> open_;
  std::map<int, std::string> names_;
  std::vector<std::string> paths_;
  std::vector<std::string> listed_;
  std::map<FsOp, int> calls_;
  int struck_ = 0;
  std::vector<std::pair<std::string, std::string>> growth_;  // path, bytes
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
