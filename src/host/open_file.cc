/*
 * Releases a created file's folder, either once the file has its name or when it closes.
 */
#include "host/open_file.h"

namespace host {

int close_file(FileSystem& fs, OpenFile& file) {
  if (!file.is_open()) return 0;
  if (file.created_in >= 0) fs.close(file.created_in);
  int closed = fs.close(file.fd);
  // A second close then returns 0.
  file = OpenFile{};
  return closed;
}

int keep_created(FileSystem& fs, OpenFile& file) {
  if (file.created_in < 0) return 0;
  if (file.unnamed) {
    // On failure created_in stays open, so the call can be repeated.
    if (int rc = fs.give_name(file.fd, file.created_in, file.name); rc < 0) return rc;
    file.unnamed = false;
  }
  fs.close(file.created_in);
  file.created_in = -1;
  return 0;
}

}  // namespace host
