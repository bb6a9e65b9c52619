// Opening a file named by a DOS path, with the access fallbacks of DOS.
//
// A run as root opens each file as the owner and group of the folder that
// holds it, taken from the folder's descriptor: a link or file planted in
// someone's folder then reaches nothing that person could not write, and a
// file created there belongs to them. A folder that others than its owner
// may write is refused outright, as its entries are anybody's word.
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

// What the file just opened turned out to be, from the opener's own `info`
// of it: a regular file the run may read, or a device the DOS names CON and
// NUL stand for, is written; a FIFO is written only when someone reads it
// (opened for writing alone, anew unless it was so opened); a file the run
// may write but not read (its end-of-file mark cannot be looked for), a
// folder, a block device, a socket, another device and a file of the
// kernel's own file systems are refused. Returns 0 or the run error; a
// refused file is closed. A file that `open_dos_file` opened has been
// checked so.
int check_opened(host::FileSystem& fs, host::OpenFile& file, const host::FileInfo& info, Folders& folders,
                 Trouble& trouble);

// The same rule, for what a stamp would meet at an entry as it stands.
int check_entry(const host::FileInfo& info, Trouble& trouble, const std::string& path);

// A run as root takes its records as the word of whoever may write the setup
// file: when someone other than root may change the file or its folder, the
// run becomes that user (the file's owner, else the folder's) for good,
// before the first record is read, and `acting_as` says whom and because
// of which file ("acting as bbs (user 1000), the owner of TOLVARIN.SET");
// else it is left empty. `table` is the open setup file, `info` its own.
// Returns 0 or the run error.
int act_as_records_owner(host::FileSystem& fs, const host::OpenFile& table, const host::FileInfo& info,
                         Trouble& trouble, std::string& acting_as);

// What a stamp would find at the file `dos` names, learned without changing
// anything: no file is created, opened for writing or locked.
struct Probe {
  std::string path;  // the host file
  bool exists = false;
  bool regular = true;
  long long size = 0;
  unsigned long long device_id = 0;  // the file itself, when it exists
  unsigned long long inode = 0;
  std::string tail;  // the last bytes of a regular file that may be read
  long long tail_start = 0;
  bool fifo = false;
  long reader = 0;  // of a FIFO: a process seen reading it; 0: none seen
  // A regular file found with no trouble stays open here, read-only (or
  // only to ask about, when it may not be read), for the caller to ask more
  // of and close; -1 when none.
  int fd = -1;
  int folder = -1;  // the folder that holds the file, which `folders` keeps open
  Trouble trouble;
};
inline constexpr long long kProbedTail = 128;
// Returns 0, or the run error a stamp run would end with there.
int probe_dos_file(host::FileSystem& fs, const DosPath& dos, Folders& folders, Probe& probe);

}  // namespace dos
