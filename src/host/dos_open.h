// Opening a file named by a DOS path, with the access fallbacks of DOS.
//
// A run as root opens each file as the owner of the folder that holds it:
// a link planted in someone's folder then reaches no file that person could
// not write, and a file created there belongs to them.
#pragma once

#include <string>

#include "host/dos_path.h"
#include "host/file_system.h"
#include "host/open_file.h"
#include "host/path_resolve.h"

namespace host {

enum class Access {
  kRecords,  // read-write, else write-only, else read-only
  kAppend,   // read-write, else write-only; writes go to the true end
  kRead,     // read-only
};

// Opens (creating when missing) the file `dos` names into `file`, without
// blocking on a device or pipe. Returns 0 or the run error. The path as
// written is tried first, so a name whose case already agrees costs no
// directory listing; `folders` keeps what was learned for the next file.
int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Folders& folders,
                  Trouble* trouble = nullptr);

// What a stamp would find at the file `dos` names, learned without changing
// anything: no file is created, opened for writing or locked.
struct Probe {
  std::string path;  // the host file
  bool exists = false;
  bool regular = true;
  long long size = 0;
  std::string tail;  // the last bytes of a regular file that may be read
  long long tail_start = 0;
  Trouble trouble;
};
inline constexpr long long kProbedTail = 128;
// Returns 0, or the run error a stamp run would end with there.
int probe_dos_file(FileSystem& fs, const DosPath& dos, Folders& folders, Probe& probe);

// Opens the existing file `dos` names into `file` with `access`, and gives
// its host path in `path`. Returns 0 or the run error (53 "File not found"
// when there is no such file), with where and why in `trouble`.
int open_existing_dos_file(FileSystem& fs, const DosPath& dos, OpenFile& file, Folders& folders, std::string& path,
                           Access access = Access::kRecords, Trouble* trouble = nullptr);

}  // namespace host
