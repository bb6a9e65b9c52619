// Input as the keyboard reads it: from the terminal, or from standard input
// redirected from a file or a pipe. Each read says what it came to in words
// of its own, so that nothing above the host looks at error numbers.
#pragma once

#include <string>

#include "host/file_system.h"

namespace host {

enum class InputOutcome {
  kBytes,    // bytes were read
  kNothing,  // nothing was waiting: a read would have blocked
  kEnded,    // the input has ended: the end of a file, or a terminal that hung up
  kFailed,   // the host refused the read; `error` says why
};

struct InputRead {
  InputOutcome outcome = InputOutcome::kNothing;
  std::string bytes;
  int error = 0;  // the failed result, for its run error and its reason
};

// One byte of redirected input `fd`, read through `fs`, waiting for it. A
// read that a signal interrupts is made again.
InputRead read_input_byte(FileSystem& fs, int fd);

}  // namespace host
