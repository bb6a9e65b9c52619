// A file the program has open, with the text it has buffered for it.
#pragma once

#include <string>

#include "host/file_system.h"

namespace host {

struct OpenFile {
  int fd = -1;
  bool readable = true;
  bool writable = true;
  bool device = false;      // a character device: no offsets, no size
  long long write_at = 0;   // where the buffered text goes
  std::string pending;      // text collected and not yet written

  bool is_open() const { return fd >= 0; }
};

// Writes the buffered text at its place, then closes the file. Returns 0, or
// minus errno of the first failure (-ENOSPC for a short write); the file is
// closed either way.
int flush_and_close(FileSystem& fs, OpenFile& file);

}  // namespace host
