#include "host/open_file.h"

namespace host {

int close_file(FileSystem& fs, OpenFile& file) {
  if (!file.is_open()) return 0;
  int closed = fs.close(file.fd);
  file = OpenFile{};
  return closed;
}

}  // namespace host
