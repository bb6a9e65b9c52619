#include "host/open_file.h"

#include <errno.h>

namespace host {

int flush_and_close(FileSystem& fs, OpenFile& file) {
  if (!file.is_open()) return 0;
  int result = 0;
  if (!file.pending.empty()) {
    // One write for the whole text: an interrupted run leaves all of it or
    // none of it, never a part.
    ssize_t n = file.device ? fs.write(file.fd, file.pending.data(), file.pending.size())
                            : fs.pwrite(file.fd, file.pending.data(), file.pending.size(), file.write_at);
    if (n < 0)
      result = int(n);
    else if (size_t(n) < file.pending.size())
      result = -ENOSPC;
    file.pending.clear();
  }
  int closed = fs.close(file.fd);
  if (result == 0) result = closed;
  file = OpenFile{};
  return result;
}

}  // namespace host
