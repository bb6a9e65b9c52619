// How the POSIX host's errors become the seam's outcomes; for the POSIX
// host's own files only.
#pragma once

#include "host/outcome.h"

namespace host {

// The outcome of errno value `err` (positive).
Outcome outcome_for_errno(int err);
// The failed result for errno value `err`, which it keeps for the words.
inline int errno_failure(int err) { return failure(outcome_for_errno(err), err); }
// The errno an outcome stands for when a result keeps none: the one that
// gives it its words.
int errno_for(Outcome outcome);

}  // namespace host
