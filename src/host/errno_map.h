// The one place where host errors become run errors.
#pragma once

namespace host {

// What the program was doing when the host said no; a few errors mean
// different things for different operations.
enum class FileOp { kOpen, kCreate, kRead, kWrite, kClose, kRemove, kListDir };

// Maps an errno value (positive) met during `op` to its run error.
int run_error_for(int err, FileOp op);

}  // namespace host
