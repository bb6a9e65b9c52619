// The dry run (`tolvarin --check`): what a stamp run would do with each
// record, learned without changing anything. No log or setup file is
// created, written, deleted or locked; no terminal is touched.
#pragma once

#include <string>

#include "dos/drives.h"
#include "host/file_system.h"

namespace stamp {

// Puts one line per record into `out`, fields separated by tabs: the node
// number, the record as stored, the host path it maps to ("-" when none),
// and what a stamp run would do there or the run error it would end with;
// the caller writes it, so that a failure to is found and said. Returns 0
// when every record would be stamped, else the first run error's number
// (53 without a setup file, said on `err_fd`).
int check_run(host::FileSystem& fs, const dos::DriveMap& drives, std::string& out, int err_fd);

}  // namespace stamp
