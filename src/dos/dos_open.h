// Opening a file named by a DOS path, with the access fallbacks of DOS.
//
// A run as root opens each file with the credentials of the first user
// other than root that its path met (Folder::user), that user's own groups
// included: a link or file planted in someone's folder then reaches nothing
// that person could not write, and a file created there belongs to them. A
// log is not written in a folder that others than its owner may write
// without the sticky bit, as its entries are anybody's word.
#pragma once

#include <string>

#include "dos/dos_path.h"
#include "dos/path_resolve.h"
#include "host/file_system.h"
#include "host/open_file.h"

namespace dos {

enum class Access {
  kRecords,  // read-write, else write-only, else read-only
  kAppend,   // read-write, else write-only; writes go to the true end
  kRead,     // read-only
};

// Opens (creating when missing) the file `dos` names into `file`, without
// blocking on a device or pipe. Returns 0 or the run error, with `trouble`
// saying where and why. The name as written is tried first, so a name whose
// case already agrees costs no directory listing; `folders` keeps what was
// learned for the next file.
//
// A missing log is made under the folder's lock, on the folder's entries as
// they are then (a log another process made meanwhile, in any case, is
// opened instead), and where the file system allows it has no name until
// `name_new_log` gives it one: closed before that, it was never seen. Two
// runs making one log so agree on one file. The lock is waited for within
// the deadline of `folders`.
int open_dos_file(host::FileSystem& fs, const DosPath& dos, Access access, host::OpenFile& file, Folders& folders,
                  Trouble* trouble = nullptr);

// Gives the log `open_dos_file` made for `dos` its name, now that it holds
// its text, unless an entry for it, in any case, has appeared in its folder
// meanwhile: then the file is left unnamed and kMadeMeanwhile says that the
// text belongs in that entry instead. A log that needs no name keeps its
// own. The folder is listed within `time`. Returns 0, kMadeMeanwhile or the
// run error.
inline constexpr int kMadeMeanwhile = -1;
int name_new_log(host::FileSystem& fs, host::OpenFile& file, const DosPath& dos, host::WaitLimit& time,
                 Trouble& trouble);

// Opens the existing file `dos` names into `file` with `access`, and gives
// its host path in `path`. Returns 0 or the run error (53 "File not found"
// when there is no such file).
int open_existing_dos_file(host::FileSystem& fs, const DosPath& dos, host::OpenFile& file, Folders& folders,
                           std::string& path, Access access = Access::kRecords, Trouble* trouble = nullptr);

// Why no stamp may go to an entry of this kind (a log is only ever a file,
// a FIFO or the device CON or NUL stands for): a folder, a block device, a
// socket or another device is refused. Returns 0 or the run error.
int check_entry(const host::FileInfo& info, Trouble& trouble, const std::string& path);

// A run as root drops the supplementary groups it inherited before it opens
// any file, the setup file first: they would grant it what no user it acts
// as has. Returns 0 or the run error, with `why` in words.
int drop_inherited_groups(host::FileSystem& fs, std::string& why);

// A run as root takes its records as the word of whoever may write the setup
// file: when someone other than root may change the file or its folder, the
// run becomes that user (the file's owner, else the folder's) for good,
// before the first record is read, and `acting_as` says whom and because
// of which file ("acting as bbs (user 1000), the owner of TOLVARIN.SET");
// else it is left empty. `table` is the open setup file, `info` its own.
// Returns 0 or the run error.
int act_as_records_owner(host::FileSystem& fs, const host::OpenFile& table, const host::FileInfo& info,
                         Trouble& trouble, std::string& acting_as);

// What opening the log `dos` names for its stamp would be, decided from the
// walk and the entry as they stand, before anything is opened: the stamp
// run carries it out (`open_planned_log`), the dry run tells it
// (`probe_planned_log`), so that both meet the same checks in the same
// order.
enum class LogAction {
  kCreate,  // no such file: the log is made
  kAppend,  // a regular file: the stamp goes at its end or over its mark
  kFifo,    // a FIFO, opened once, for writing alone
  kDevice,  // the device CON or NUL stands for
};
struct LogPlan {
  // The entry, its folder and whose credentials open it; its `path` is
  // where the walk's links lead, as far as it got, and its `error` and
  // `trouble` the run error and reason that stand in the way (0: none),
  // whether the walk or a check found them.
  Place place;
  LogAction action = LogAction::kCreate;
  bool through_link = false;
  std::string link_path{};  // the entry the record names, when a link of root's
  bool follow = false;      // whether the open lets the kernel follow a link
  // The host file as messages name it: the entry the record names, though a
  // link of root's leads elsewhere.
  const std::string& path() const { return through_link ? link_path : place.path; }
};
LogPlan plan_log(host::FileSystem& fs, const DosPath& dos, Folders& folders);

// Opens (or makes) the log as `plan` says into `file`, as `open_dos_file`
// does for Access::kAppend; an entry someone else made meanwhile is judged
// again by the same rules. Returns 0 or the run error, with `trouble` set.
int open_planned_log(host::FileSystem& fs, const DosPath& dos, LogPlan& plan, host::OpenFile& file, Folders& folders,
                     Trouble& trouble);

// What the planned open would meet beyond the plan, learned without
// changing anything: no file is created, opened for writing or locked.
struct Probe {
  std::string tail;  // the last bytes of a regular file that may be read
  long long tail_start = 0;
  long reader = 0;  // of a FIFO: a process seen reading it; 0: none seen
  // A regular file found with no trouble stays open here, read-only (or
  // only to ask about, when it may not be read), for the caller to ask more
  // of and close; -1 when none.
  int fd = -1;
  int folder = -1;  // the folder that holds the file, which `folders` keeps open
};
inline constexpr long long kProbedTail = 128;
// Returns 0, or the run error a stamp run would end with there, which it
// also sets in `plan` with its trouble.
int probe_planned_log(host::FileSystem& fs, Folders& folders, LogPlan& plan, Probe& probe);

}  // namespace dos
