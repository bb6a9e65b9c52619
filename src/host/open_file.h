// A file the program has open: where it is and how it was opened. What the
// layers above keep for it (a log's collected text) is theirs.
#pragma once

#include <string>

#include "host/file_system.h"

namespace host {

struct OpenFile {
  int fd = -1;
  std::string path;  // the host file, for messages
  bool readable = true;
  bool writable = true;
  bool device = false;  // a device or pipe: no offsets, no size
  bool append = true;   // opened to write at the true end (OpenMode::append)

  // Where it was opened: the folder's descriptor (the opener's, valid while
  // its walk's folders are) and its entry there.
  int folder = kCurrentFolder;
  std::string name;
  // The name looked up was a link, followed to this file: `path` names the
  // link, `name` the file's own entry.
  bool through_link = false;
  unsigned user = 0;  // whose credentials opened it, for a run as root (0: root's own)
  // A file this run made holds its folder here, with the folder's lock,
  // until it has received its text. Made `unnamed`, it is given `name`
  // then, and closed before that it was never seen; made under its name,
  // where the file system has no unnamed files, it stays, empty or not, as
  // a writer may have put bytes in it meanwhile.
  int created_in = -1;
  bool unnamed = false;
  // The file itself, once its opener has asked.
  unsigned long long device_id = 0;
  unsigned long long inode = 0;
  long long size = 0;  // as the opener found it

  bool is_open() const { return fd >= 0; }
};

// Closes the file. Text its owner still holds for it is never written: it
// reaches a file only through the owner's own close, whole, so that an end
// in between leaves no part of it behind; a file made unnamed and not named
// yet vanishes with it.
// Returns 0 or the failed result.
int close_file(FileSystem& fs, OpenFile& file);

// The file has what it was created for: an unnamed one is given its name,
// and the folder's lock goes. Returns 0 or the failed result (kExists: the
// name is taken, and the file is still unnamed).
int keep_created(FileSystem& fs, OpenFile& file);

}  // namespace host
