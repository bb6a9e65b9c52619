// The file-system seam. Every file operation of the program goes through
// this interface, so tests can put a fault-injecting or logging layer in
// front of the real host. A call gives zero or more when it did what was
// asked, and a failed result (host/outcome.h) when it did not: an outcome
// of the seam's own, the host's error kept beside it for the words only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/outcome.h"

namespace host {

enum class FileKind { kRegular, kDirectory, kLink, kFifo, kCharDevice, kBlockDevice, kSocket };

struct FileInfo {
  long long size = 0;
  FileKind kind = FileKind::kRegular;
  unsigned permissions = 0644;  // the mode's permission bits, sticky bit included
  // The same pair is the same file, however its path is spelled.
  unsigned long long device = 0;
  unsigned long long inode = 0;
  unsigned owner = 0;
  unsigned group = 0;
  unsigned links = 1;  // 0 once the file has been removed

  bool is_regular() const { return kind == FileKind::kRegular; }
  bool is_folder() const { return kind == FileKind::kDirectory; }
  bool is_link() const { return kind == FileKind::kLink; }
  bool is_fifo() const { return kind == FileKind::kFifo; }
  // Who besides the owner may write it (for a folder: make and remove
  // names in it), and whether a folder keeps each name to its owner.
  bool others_may_write() const { return (permissions & kOthersWrite) != 0; }
  bool group_may_write() const { return (permissions & kGroupWrite) != 0; }
  bool sticky() const { return (permissions & kSticky) != 0; }

  static constexpr unsigned kOthersWrite = 0002;
  static constexpr unsigned kGroupWrite = 0020;
  static constexpr unsigned kSticky = 01000;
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

// Who a privileged run acts as when it opens a file: a user with the primary
// group and the supplementary groups the user database gives them.
struct Identity {
  unsigned user = 0;
  unsigned group = 0;
  std::vector<unsigned> groups;
};

// How long a run waits for what other processes hold (a lock, a device that
// takes no more bytes): each wait up to `each_ms`, and all of one run's
// waits together up to `total_ms`, so that no run can outlast its boot
// unit's start timeout. The clock is read only once something has to wait.
struct WaitLimit {
  int each_ms = 5000;
  int total_ms = 30000;
  long long ends_at = -1;  // monotonic ms; set at the run's first wait
};

// What a file is opened for. No open waits: a device or pipe that is not
// ready says so at once.
enum class Use {
  kRead,
  kWrite,
  kReadWrite,
  kFolder,  // a folder to look names up in and list, not to read
  kLookUp,  // a file to ask about (its owner, its file system), not to read
};
struct OpenMode {
  Use use = Use::kRead;
  bool append = false;      // every write goes to the true end
  bool create_new = false;  // made here, and only when there is none yet
  // A link is followed by the kernel, under the identity the run acts as,
  // so that permissions and the kernel's own link protections decide; a
  // link of the kernel's own (/proc/self/fd and the like) is refused.
  bool follow = false;
};

// The room a file would take and what its file system has left, in the
// file system's own blocks.
struct Space {
  bool known = false;             // false: the host cannot tell
  unsigned long long device = 0;  // the file system, as FileInfo names it
  long long blocks_needed = 0;    // beyond those the file already holds
  long long blocks_free = 0;      // that this run may take
  long long inodes_free = -1;     // that this run may take; -1: not counted
  bool past_size_limit = false;   // the run's file size limit forbids the size
};

// The inode's flags that keep writes out (chattr +a, +i).
struct FileFlags {
  bool append_only = false;  // writes only at the end
  bool immutable = false;    // no writes at all
};

// Time one wait that started without a deadline (-1) may still take: its
// own bound within what is left of the run's. Both are set at the first
// wait, so a call that never has to wait never reads the clock.
long long wait_left(long long& deadline, WaitLimit& limit);
// Whether the run's deadline has passed, starting it when it has not been
// yet: for work that is no wait but takes time all the same (a listing).
bool out_of_time(WaitLimit& limit);

// The most a folder listing takes in: a case-blind lookup in a larger
// folder is refused rather than paid for in memory and time. The names as
// written still find their entries there.
inline constexpr size_t kMostListedNames = 65536;
inline constexpr size_t kMostListedBytes = size_t(8) << 20;

// The folder a name is looked up in when it is relative to the current one.
inline constexpr int kCurrentFolder = -100;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a path as the host resolves it, links and all: for the devices
  // and the drives' folders, which the operator names.
  virtual int open(const std::string& path, OpenMode mode) = 0;
  // Opens `name`, one entry of the folder open as `dir` (or kCurrentFolder),
  // following no link unless `mode.follow` says so: a link there fails with
  // kLink (kNotAFolder when a folder was asked for; with Use::kLookUp it is
  // the link itself that is opened), so that nothing is decided on a path
  // that could be swapped between the check and the use.
  virtual int open_at(int dir, const std::string& name, OpenMode mode) = 0;
  // A folder entry as it stands (a link as the link).
  virtual int stat_at(int dir, const std::string& name, FileInfo& info) = 0;
  // The file the entry leads to, links followed as OpenMode::follow would.
  virtual int look_up_at(int dir, const std::string& name, FileInfo& info) = 0;
  // The target of the link `name`; kNotALink when the entry is none.
  virtual int read_link_at(int dir, const std::string& name, std::string& target) = 0;
  virtual int stat_fd(int fd, FileInfo& info) = 0;
  virtual long long pread(int fd, void* data, size_t size, long long offset) = 0;
  virtual long long pwrite(int fd, const void* data, size_t size, long long offset) = 0;
  // Reads and writes at the current place of a device or stream, where
  // offsets mean nothing; on a file opened for appending, at its true end.
  virtual long long read(int fd, void* data, size_t size) = 0;
  virtual long long write(int fd, const void* data, size_t size) = 0;
  // Writes all of `data` to a device or pipe opened without blocking,
  // waiting within `limit` for it to take the bytes; kTookNoMore after that.
  virtual long long write_within(int fd, const void* data, size_t size, WaitLimit& limit) = 0;
  // Where the descriptor stands: after an append, the end of what it wrote.
  virtual long long position(int fd) = 0;
  // Turns writing at the true end on or off.
  virtual int set_append(int fd, bool on) = 0;
  virtual int truncate(int fd, long long size) = 0;
  virtual int sync(int fd) = 0;
  // A lock held by the open file (not the process), which other processes
  // and other opens of the same file see; NFS and SMB carry it. Waits within
  // `limit` while others hold a conflicting lock; kHeldByOthers after that.
  // Where a host's open can be refused for sharing, the open that was is
  // waited for first, within the same wait; kOpenByOthers after that. A
  // file system that keeps no locks grants every one: nobody there can be
  // excluded by them.
  virtual int lock(int fd, LockKind kind, ByteRange range, WaitLimit& limit) = 0;
  // Whether someone else holds a lock that would keep `kind` from being
  // taken now: 1 when so, 0 when not, or the failure (kOpenByOthers where
  // the host lets a process keep others from writing the file at all).
  // Takes nothing.
  virtual int lock_held(int fd, LockKind kind, ByteRange range) = 0;
  virtual int close(int fd) = 0;
  virtual int unlink_at(int dir, const std::string& name) = 0;
  // Whether the entry `name` of folder `dir` could be written (with an
  // empty name: a file created in the folder) by the identity the run acts
  // as now; changes nothing.
  virtual int can_write_at(int dir, const std::string& name) = 0;
  // The names in the folder open as `dir`, and the folder itself as it was
  // listed. A folder of more than kMostListedNames names or
  // kMostListedBytes bytes of them is not read further (kFolderTooLarge),
  // and the listing counts against the run's deadline in `time`: it starts
  // the deadline when nothing has yet, and stops once it has passed
  // (kOutOfTime).
  virtual int list_folder(int dir, std::vector<std::string>& names, FileInfo& folder, WaitLimit& time) = 0;
  // 1 when the file lies on a file system of the kernel's own (proc, sysfs
  // and the like), whose files are switches rather than data; 0 when not.
  virtual int on_kernel_file_system(int fd) = 0;
  // The inode's flags of the file open as `fd` for reading; a host or file
  // system that keeps none gives none. 0 or the failure.
  virtual int file_flags(int fd, FileFlags& flags) = 0;
  // What the file open as `fd` would take to grow to `end` bytes, and what
  // its file system still has for this run; with `new_file`, `fd` is a
  // folder (or kCurrentFolder) that a new file of `end` bytes would be made
  // in. 0 or the failure. Changes nothing.
  virtual int space_for(int fd, long long end, bool new_file, Space& space) = 0;

  // The current folder's path as the host has it, links resolved.
  virtual int current_path(std::string& path) = 0;

  // A new file appears whole or not at all. The lock every run holds on a
  // folder while it decides that a file is missing there and makes it: the
  // folder is opened anew as the returned descriptor, which holds the lock
  // until it is closed. Waits within `limit` while another holds it;
  // kHeldByOthers after that. A file system that keeps no such locks (NFS,
  // SMB) gives the descriptor without one.
  virtual int lock_folder(int dir, WaitLimit& limit) = 0;
  // A new file in the folder open as `dir` that has no name yet, open for
  // reading and for writing at the true end: it vanishes when closed unless
  // `give_name` names it first. kNotSupported where the host or the file
  // system cannot make one.
  virtual int create_unnamed(int dir) = 0;
  // Names the unnamed file open as `fd` `name` in the folder open as `dir`;
  // kExists when the name is taken.
  virtual int give_name(int fd, int dir, const std::string& name) = 0;
  // A process other than this one that holds the file `device`, `inode`
  // open for reading, among those the run may look at: its id; 0 when none
  // is seen, which proves nothing (others may be out of sight, or about to
  // open it); the failure when the host shows no processes.
  virtual long reader_of(unsigned long long device, unsigned long long inode) = 0;

  // Whether the run may act as other users (it runs as root).
  virtual bool privileged() = 0;
  // Permission checks and new files use `who` from now on: the file-system
  // identity and the supplementary groups, so signals and the terminal are
  // not affected.
  virtual int act_as(const Identity& who) = 0;
  // As act_as, for user `user` as identity_of gives them (the run's own
  // user: the run itself); nothing to do while the run acts as them.
  virtual int act_as_user(unsigned user) = 0;
  // User `user` as the user database gives them: their primary group and
  // their supplementary groups, as a login would have them. kNoSuchUser when
  // the database has no such user.
  virtual int identity_of(unsigned user, Identity& who) = 0;
  // The run's own identity, to return to.
  virtual Identity own_identity() = 0;
  // Drops the supplementary groups a privileged run inherited, so that they
  // grant nothing while it acts as another user.
  virtual int drop_groups() = 0;
  // Becomes `who` for good: user, group and supplementary groups.
  virtual int become(const Identity& who) = 0;
  // Whether `who.group` is the private group of user `who.user`: nobody
  // else is in it, so its members' write access is that user's alone.
  virtual bool group_is_users_own(const Identity& who) = 0;
  // The login name of `user`, from the C library's name services; empty
  // when it has none.
  virtual std::string user_name(unsigned user) = 0;
};

// The host's own file system.
FileSystem& posix_file_system();
// The file system of the host the program was built for.
FileSystem& system_file_system();

}  // namespace host
