// The stamp run: the reboot stamp appended to the caller log of every node,
// in node order. Asks nothing and ends the program.
#pragma once

#include "console/run.h"
#include "dos/drives.h"
#include "host/run_error.h"
#include "stamp/stamp.h"

namespace stamp {

// The exit status when there is no setup file to work from: the run error
// of a file that is not there.
inline constexpr int kMissingSetupStatus = host::kFileNotFound;
// Why there is nothing to stamp, in the same words from a stamp run and
// from --check (which removes no empty file), and the fix.
inline constexpr const char* kNoSetupFileWords = "not in the current directory";
inline constexpr const char* kEmptySetupFileWords = "it is empty";
inline constexpr const char* kSetupFileFix = "; run 'tolvarin /SET' here";

// The records' drive letters lie on the host where `drives` says.
[[noreturn]] void stamp_run(console::Run& run, const dos::DriveMap& drives = dos::DriveMap::standard());

}  // namespace stamp
