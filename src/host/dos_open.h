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
};

// Opens (creating when missing) the file `dos` names into `file`, without
// blocking on a device or pipe. Returns 0 or the run error. The path as
// written is tried first, so a name whose case already agrees costs no
// directory listing; `folders` keeps what was learned for the next file.
int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Folders& folders);

// Opens the existing file `dos` names into `file` as for records, and gives
// its host path in `path`. Returns 0 or the run error (53 "File not found"
// when there is no such file).
int open_existing_dos_file(FileSystem& fs, const DosPath& dos, OpenFile& file, Folders& folders, std::string& path);

}  // namespace host
