// The stamp run: the reboot stamp appended to the caller log of every node,
// in node order. Asks nothing and ends the program.
#pragma once

#include "console/run.h"
#include "host/run_error.h"
#include "stamp/stamp.h"

namespace stamp {

// The exit status when there is no setup file to work from: the run error
// of a file that is not there.
inline constexpr int kMissingSetupStatus = host::kFileNotFound;

[[noreturn]] void stamp_run(console::Run& run);

}  // namespace stamp
