// How Windows' errors become the seam's outcomes; for the Windows host's
// own files (and their tests) only.
#pragma once

#include "host/outcome.h"

namespace host {

// The outcome of Windows error `error` (GetLastError's).
Outcome outcome_for_windows_error(unsigned long error);

}  // namespace host
