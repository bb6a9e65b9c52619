#include "host/open_file.h"

namespace host {
namespace {

// Removes the file the run created, when it is still empty and its name
// still stands for it: a writer that has appended to it since keeps it.
void remove_if_empty(FileSystem& fs, const OpenFile& file) {
  FileInfo now;
  FileInfo named;
  if (fs.stat_fd(file.fd, now) != 0 || now.size != 0) return;
  if (fs.stat_at(file.created_in, file.name, named) != 0) return;
  if (named.device == now.device && named.inode == now.inode) fs.unlink_at(file.created_in, file.name);
}

}  // namespace

int close_file(FileSystem& fs, OpenFile& file) {
  if (!file.is_open()) return 0;
  if (file.created_in >= 0) {
    remove_if_empty(fs, file);
    keep_created(fs, file);
  }
  int closed = fs.close(file.fd);
  file = OpenFile{};
  return closed;
}

void keep_created(FileSystem& fs, OpenFile& file) {
  if (file.created_in < 0) return;
  fs.close(file.created_in);
  file.created_in = -1;
}

}  // namespace host
