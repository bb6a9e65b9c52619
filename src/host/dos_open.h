// Opening a file named by a DOS path, with the access fallbacks of DOS.
#pragma once

#include "host/dos_path.h"
#include "host/file_system.h"
#include "host/open_file.h"
#include "host/path_resolve.h"

namespace host {

enum class Access {
  kRecords,  // read-write, else write-only, else read-only
  kAppend,   // read-write, else write-only
};

// Opens (creating when missing) the file `dos` names into `file`. Returns 0
// or the run error. The path as written is tried first, so a name whose case
// already agrees costs no directory listing; `listings` keeps the listings
// that are made for the next file.
int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Listings* listings = nullptr);

}  // namespace host
