/*
 * Stands between a run and a real file system and decides, call by call, whether the call goes
 * through. An overridden call works out the path it concerns, hands operation and path to
 * `strike`, and then either returns the armed errno or forwards to `real_`. Calls on a descriptor
 * find their path in `open_`, filled when a descriptor is handed out, or in `names_`, filled by
 * the test, so a fault aimed at a path also reaches later reads and writes. A fault must be armed
 * before the call it is meant for. The tables at the end pair each failure with the run error
 * expected from it.
 */
#include "support/faulty_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "console/run_end.h"
#include "host/outcomes_posix.h"
#include "support/test_run.h"

namespace testing_support {
// The views are of string literals, so they stay valid for the whole process. The switch has no
// default, which lets the compiler warn when a new FsOp has no name here; a value outside the
// enumeration gives "?".
std::string_view fs_op_name(FsOp op) {
  switch (op) {
    case FsOp::kOpen: return "open";
    case FsOp::kOpenAt: return "open_at";
    case FsOp::kStatFd: return "stat_fd";
    case FsOp::kOnKernelFs: return "on_kernel_file_system";
    case FsOp::kStatAt: return "stat_at";
    case FsOp::kLookUp: return "look_up_at";
    case FsOp::kReadLink: return "read_link_at";
    case FsOp::kPread: return "pread";
    case FsOp::kPwrite: return "pwrite";
    case FsOp::kRead: return "read";
    case FsOp::kWrite: return "write";
    case FsOp::kWriteWithin: return "write_within";
    case FsOp::kPosition: return "position";
    case FsOp::kSetAppend: return "set_append";
    case FsOp::kTruncate: return "truncate";
    case FsOp::kSync: return "sync";
    case FsOp::kLock: return "lock";
    case FsOp::kLockHeld: return "lock_held";
    case FsOp::kClose: return "close";
    case FsOp::kUnlink: return "unlink";
    case FsOp::kCanWrite: return "can_write";
    case FsOp::kListDir: return "list_dir";
    case FsOp::kReaderOf: return "reader_of";
    case FsOp::kCurrentPath: return "current_path";
    case FsOp::kIdentityOf: return "identity_of";
    case FsOp::kDropGroups: return "drop_groups";
    case FsOp::kBecome: return "become";
    case FsOp::kActAsUser: return "act_as_user";
    case FsOp::kActAs: return "act_as";
    case FsOp::kLockFolder: return "lock_folder";
    case FsOp::kCreateUnnamed: return "create_unnamed";
    case FsOp::kGiveName: return "give_name";
    case FsOp::kFileFlags: return "file_flags";
    case FsOp::kSpaceFor: return "space_for";
  }
  return "?";
}

// The same object goes to the base and to `real_`. Overridden calls use `real_`; `privileged`,
// `own_identity`, `group_is_users_own` and `user_name` go through the base and are neither counted
// nor struck. `real` is held by reference and must outlive this layer.
FaultyFileSystem::FaultyFileSystem(host::FileSystem& real) : ForwardingFileSystem(real), real_(real) {}
FaultyFileSystem::FaultyFileSystem() : FaultyFileSystem(host::posix_file_system()) {}

int FaultyFileSystem::calls(FsOp op) const {
  // Looks up with find because operator[] would insert an entry and cannot be used on a const map.
  // Calls that a fault made fail are in the count too.
  auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

// Faults are tried in the order they were added, and the first one that strikes ends the search,
// so later faults do not see that call at all. The result points into `faults_` and holds only
// until the next `add`; for the same reason a `meanwhile` must not add faults to this layer.
const Fault* FaultyFileSystem::strike(FsOp op, const std::string& path) {
  // Counted before any matching, so `calls` covers calls with no fault armed for them.
  ++calls_[op];
  for (Armed& armed : faults_) {
    const Fault& f = armed.fault;
    // The path test is a plain substring search: "a.cfg" also matches "data.cfg", and an empty
    // text is found in every path.
    if (f.op != op || path.find(f.path) == std::string::npos) continue;
    // Each fault counts its own matches, including those before its window opens.
    int n = ++armed.seen;
    // With nth 2 and times 3 the matches numbered 2, 3 and 4 are struck and the fifth goes through
    // again. A negative times leaves the window open for good; times 0 never strikes.
    if (n >= f.nth && (f.times < 0 || n < f.nth + f.times)) {
      // Counts a fault that only runs `meanwhile` as well, though the call then goes on.
      ++struck_;
      if (f.meanwhile) f.meanwhile();
      // Only what another process did: the call itself goes on.
      if (f.error == 0 && !f.short_write) return nullptr;
      return &f;
    }
  }
  return nullptr;
}

std::string FaultyFileSystem::at_path(int dir, const std::string& name) const {
  // Entries of the current folder keep their bare name, so a fault's path should not expect a
  // leading "./".
  if (dir == host::kCurrentFolder) return name;
  return fd_path(dir) + "/" + name;
}

std::string FaultyFileSystem::fd_path(int fd) const {
  // A name given by the test wins over the path the descriptor was opened with. One known to
  // neither map, say 7, becomes "<fd 7>", which a fault can still aim at.
  if (auto named = names_.find(fd); named != names_.end()) return named->second;
  if (auto opened = open_.find(fd); opened != open_.end()) return opened->second;
  return "<fd " + std::to_string(fd) + ">";
}

int FaultyFileSystem::open(const std::string& path, host::OpenMode mode) {
  // Noted before the fault is tried, so the list also shows paths whose open was made to fail.
  paths_.push_back(path);
  if (const Fault* f = strike(FsOp::kOpen, path)) return host::errno_failure(f->error);
  int fd = real_.open(path, mode);
  // Only a real descriptor is entered; a failed open must not raise `open_count`.
  if (fd >= 0) open_[fd] = path;
  return fd;
}

int FaultyFileSystem::stat_fd(int fd, host::FileInfo& info) {
  // When struck, the real call is not made, so `info` keeps what the caller had in it. The other
  // calls that fill a reference behave the same way.
  if (const Fault* f = strike(FsOp::kStatFd, fd_path(fd))) return host::errno_failure(f->error);
  return real_.stat_fd(fd, info);
}

int FaultyFileSystem::open_at(int dir, const std::string& name, host::OpenMode mode) {
  std::string path = at_path(dir, name);
  paths_.push_back(path);
  if (const Fault* f = strike(FsOp::kOpenAt, path)) return host::errno_failure(f->error);
  int fd = real_.open_at(dir, name, mode);
  // Filed under the joined path, so an entry opened through a folder opened here carries the
  // folder's path in front, and a fault may match on either part.
  if (fd >= 0) open_[fd] = path;
  return fd;
}

int FaultyFileSystem::stat_at(int dir, const std::string& name, host::FileInfo& info) {
  if (const Fault* f = strike(FsOp::kStatAt, at_path(dir, name))) return host::errno_failure(f->error);
  return real_.stat_at(dir, name, info);
}

int FaultyFileSystem::look_up_at(int dir, const std::string& name, host::FileInfo& info) {
  // A kind apart from kStatAt, so a test can fail one of the two calls on a path and leave the
  // other working.
  if (const Fault* f = strike(FsOp::kLookUp, at_path(dir, name))) return host::errno_failure(f->error);
  return real_.look_up_at(dir, name, info);
}

int FaultyFileSystem::read_link_at(int dir, const std::string& name, std::string& target) {
  if (const Fault* f = strike(FsOp::kReadLink, at_path(dir, name))) return host::errno_failure(f->error);
  return real_.read_link_at(dir, name, target);
}

long long FaultyFileSystem::pread(int fd, void* data, size_t size, long long offset) {
  if (const Fault* f = strike(FsOp::kPread, fd_path(fd))) return host::errno_failure(f->error);
  return real_.pread(fd, data, size, offset);
}

long long FaultyFileSystem::pwrite(int fd, const void* data, size_t size, long long offset) {
  // A short write really writes the first half and returns the real count: of 5 bytes 2 are
  // written, of 1 byte none. The caller sees a smaller count and no errno. Only the three write
  // calls look at `short_write`.
  if (const Fault* f = strike(FsOp::kPwrite, fd_path(fd)))
    return f->short_write ? real_.pwrite(fd, data, size / 2, offset) : host::errno_failure(f->error);
  return real_.pwrite(fd, data, size, offset);
}

long long FaultyFileSystem::read(int fd, void* data, size_t size) {
  if (const Fault* f = strike(FsOp::kRead, fd_path(fd))) return host::errno_failure(f->error);
  return real_.read(fd, data, size);
}

long long FaultyFileSystem::write(int fd, const void* data, size_t size) {
  if (const Fault* f = strike(FsOp::kWrite, fd_path(fd)))
    return f->short_write ? real_.write(fd, data, size / 2) : host::errno_failure(f->error);
  return real_.write(fd, data, size);
}

long long FaultyFileSystem::write_within(int fd, const void* data, size_t size, host::WaitLimit& limit) {
  // A call made to fail returns at once without touching `limit`; a short one passes it on to the
  // real call.
  if (const Fault* f = strike(FsOp::kWriteWithin, fd_path(fd)))
    return f->short_write ? real_.write_within(fd, data, size / 2, limit) : host::errno_failure(f->error);
  return real_.write_within(fd, data, size, limit);
}

long long FaultyFileSystem::position(int fd) {
  if (const Fault* f = strike(FsOp::kPosition, fd_path(fd))) return host::errno_failure(f->error);
  return real_.position(fd);
}

int FaultyFileSystem::set_append(int fd, bool on) {
  if (const Fault* f = strike(FsOp::kSetAppend, fd_path(fd))) return host::errno_failure(f->error);
  return real_.set_append(fd, on);
}

int FaultyFileSystem::truncate(int fd, long long size) {
  if (const Fault* f = strike(FsOp::kTruncate, fd_path(fd))) return host::errno_failure(f->error);
  return real_.truncate(fd, size);
}

int FaultyFileSystem::sync(int fd) {
  if (const Fault* f = strike(FsOp::kSync, fd_path(fd))) return host::errno_failure(f->error);
  return real_.sync(fd);
}

int FaultyFileSystem::lock(int fd, host::LockKind kind, host::ByteRange range, host::WaitLimit& limit) {
  // Runs before the fault is tried, so the file grows even when the lock is then made to fail.
  // Returning true drops the entry, which is what makes each growth happen once. The write goes
  // straight to `real_` and so is neither counted nor struck.
  std::erase_if(growth_, [&](const auto& growth) {
    if (fd_path(fd).find(growth.first) == std::string::npos) return false;
    // The run's descriptor appends: the bytes land at the end.
    real_.write(fd, growth.second.data(), growth.second.size());
    return true;
  });
  if (const Fault* f = strike(FsOp::kLock, fd_path(fd))) return host::errno_failure(f->error);
  return real_.lock(fd, kind, range, limit);
}

// Does not trigger the growth armed with `grow_before_lock`; only `lock` does.
int FaultyFileSystem::lock_held(int fd, host::LockKind kind, host::ByteRange range) {
  if (const Fault* f = strike(FsOp::kLockHeld, fd_path(fd))) return host::errno_failure(f->error);
  return real_.lock_held(fd, kind, range);
}

int FaultyFileSystem::close(int fd) {
  // Struck first, while the maps still know the descriptor's path.
  const Fault* f = strike(FsOp::kClose, fd_path(fd));
  // A close that fails has still released the descriptor, as on Linux.
  int rc = real_.close(fd);
  // Both entries must go, whatever the close returned: the system hands out the lowest free number
  // again, and a stale name would send faults to the wrong file.
  open_.erase(fd);
  names_.erase(fd);
  return f ? host::errno_failure(f->error) : rc;
}

int FaultyFileSystem::unlink_at(int dir, const std::string& name) {
  std::string path = at_path(dir, name);
  paths_.push_back(path);
  if (const Fault* f = strike(FsOp::kUnlink, path)) return host::errno_failure(f->error);
  return real_.unlink_at(dir, name);
}

int FaultyFileSystem::can_write_at(int dir, const std::string& name) {
  std::string path = at_path(dir, name);
  // Checks for write access join the opened and unlinked paths in the same list, in call order.
  paths_.push_back(path);
  if (const Fault* f = strike(FsOp::kCanWrite, path)) return host::errno_failure(f->error);
  return real_.can_write_at(dir, name);
}

int FaultyFileSystem::list_folder(int dir, std::vector<std::string>& names, host::FileInfo& folder,
                                  host::WaitLimit& time) {
  // The current folder goes by "." here, since there is no entry name to stand for it.
  std::string path = dir == host::kCurrentFolder ? "." : fd_path(dir);
  paths_.push_back(path);
  // Like `paths_`, this also records a listing that is then made to fail.
  listed_.push_back(path);
  if (const Fault* f = strike(FsOp::kListDir, path)) return host::errno_failure(f->error);
  return real_.list_folder(dir, names, folder, time);
}

int FaultyFileSystem::on_kernel_file_system(int fd) {
  if (const Fault* f = strike(FsOp::kOnKernelFs, fd_path(fd))) return host::errno_failure(f->error);
  return real_.on_kernel_file_system(fd);
}

long FaultyFileSystem::reader_of(unsigned long long device, unsigned long long inode) {
  // There is no path to match, so only a fault whose `path` is empty can strike here; any other
  // text is never found in "". The same holds for the identity calls below.
  if (const Fault* f = strike(FsOp::kReaderOf, "")) return host::errno_failure(f->error);
  return real_.reader_of(device, inode);
}

int FaultyFileSystem::lock_folder(int dir, host::WaitLimit& limit) {
  std::string path = dir == host::kCurrentFolder ? "." : fd_path(dir);
  if (const Fault* f = strike(FsOp::kLockFolder, path)) return host::errno_failure(f->error);
  int fd = real_.lock_folder(dir, limit);
  // The lock is itself a descriptor, so it counts in `open_count` until the run closes it.
  if (fd >= 0) open_[fd] = path;
  return fd;
}

// An unnamed file goes by its folder until it is named.
int FaultyFileSystem::create_unnamed(int dir) {
  // In a folder opened as "d" the file goes by "d/<unnamed>", so a fault can aim at its writes
  // before it has a name.
  std::string path = at_path(dir, "<unnamed>");
  if (const Fault* f = strike(FsOp::kCreateUnnamed, path)) return host::errno_failure(f->error);
  int fd = real_.create_unnamed(dir);
  if (fd >= 0) open_[fd] = path;
  return fd;
}

int FaultyFileSystem::give_name(int fd, int dir, const std::string& name) {
  std::string path = at_path(dir, name);
  // Matched on the new name, not on the path the descriptor has gone by so far.
  if (const Fault* f = strike(FsOp::kGiveName, path)) return host::errno_failure(f->error);
  int rc = real_.give_name(fd, dir, name);
  // From here on faults and later calls see the new path. The count check keeps a descriptor this
  // layer never opened from being entered, which would raise `open_count`. A name given with
  // `name_fd` still wins.
  if (rc == 0 && open_.count(fd)) open_[fd] = path;
  return rc;
}

int FaultyFileSystem::file_flags(int fd, host::FileFlags& flags) {
  if (const Fault* f = strike(FsOp::kFileFlags, fd_path(fd))) return host::errno_failure(f->error);
  return real_.file_flags(fd, flags);
}

int FaultyFileSystem::space_for(int fd, long long end, bool new_file, host::Space& space) {
  if (const Fault* f = strike(FsOp::kSpaceFor, fd_path(fd))) return host::errno_failure(f->error);
  return real_.space_for(fd, end, new_file, space);
}

int FaultyFileSystem::act_as(const host::Identity& who) {
  if (const Fault* f = strike(FsOp::kActAs, "")) return host::errno_failure(f->error);
  return real_.act_as(who);
}

int FaultyFileSystem::act_as_user(unsigned user) {
  if (const Fault* f = strike(FsOp::kActAsUser, "")) return host::errno_failure(f->error);
  return real_.act_as_user(user);
}

int FaultyFileSystem::current_path(std::string& path) {
  // Matches a fault with an empty path or with ".", as the real path is not known before the call.
  if (const Fault* f = strike(FsOp::kCurrentPath, ".")) return host::errno_failure(f->error);
  return real_.current_path(path);
}

int FaultyFileSystem::identity_of(unsigned user, host::Identity& who) {
  if (const Fault* f = strike(FsOp::kIdentityOf, "")) return host::errno_failure(f->error);
  return real_.identity_of(user, who);
}

int FaultyFileSystem::drop_groups() {
  // A struck call never reaches the system, so the process keeps its groups; likewise `become` and
  // the `act_as` calls leave the identity as it was.
  if (const Fault* f = strike(FsOp::kDropGroups, "")) return host::errno_failure(f->error);
  return real_.drop_groups();
}

int FaultyFileSystem::become(const host::Identity& who) {
  if (const Fault* f = strike(FsOp::kBecome, "")) return host::errno_failure(f->error);
  return real_.become(who);
}

// Several errnos may share a run error: EACCES, EPERM and EISDIR all end in 75. The array size is
// repeated in the header and must change with it.
const Failure kFailures[8] = {
    {"ENOSPC", ENOSPC, 61}, {"EIO", EIO, 57},       {"EACCES", EACCES, 75}, {"EPERM", EPERM, 75},
    {"EROFS", EROFS, 70},   {"EMFILE", EMFILE, 67}, {"EISDIR", EISDIR, 75}, {"ENOTDIR", ENOTDIR, 76},
};
// No errno belongs to it, because a short write succeeds with fewer bytes; it must still end in
// the same run error as ENOSPC.
const Failure kShortWrite = {"short write", 0, 61};

// The report must be the last thing in the output and start on a new line. Any address passes as
// long as it is two groups of four upper-case hex digits, such as 0000:1A2F, so a test does not
// depend on where the error arose.
bool is_report_of(const std::string& output, int run_error) {
  std::string message(console::run_error_message(run_error));
  return std::regex_search(output, std::regex("\r\n" + message +
                                              " in module TOLVARIN at address "
                                              "[0-9A-F]{4}:[0-9A-F]{4}\r\n$"));
}

}  // namespace testing_support
