#include "host/dos_open.h"

#include <errno.h>
#include <fcntl.h>

#include "host/errno_map.h"

namespace host {
namespace {

bool access_refused(int rc) { return rc == -EACCES || rc == -EPERM || rc == -EROFS; }

// Tries each access mode in turn while the host refuses access; returns the
// descriptor, or the first refusal.
int open_with_fallback(FileSystem& fs, const std::string& path, Access access, bool create, OpenFile& file) {
  static constexpr int kRecordModes[] = {O_RDWR, O_WRONLY, O_RDONLY};
  static constexpr int kAppendModes[] = {O_RDWR, O_WRONLY};
  const int* modes = access == Access::kRecords ? kRecordModes : kAppendModes;
  int count = access == Access::kRecords ? 3 : 2;
  int first = 0;
  for (int i = 0; i < count; ++i) {
    int mode = modes[i];
    int flags = mode | (create && mode != O_RDONLY ? O_CREAT : 0);
    int fd = fs.open(path, flags, 0666);
    if (fd >= 0) {
      file.fd = fd;
      file.readable = mode != O_WRONLY;
      file.writable = mode != O_RDONLY;
      return fd;
    }
    if (first == 0) first = fd;
    if (!access_refused(fd)) break;
  }
  return first;
}

}  // namespace

int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Listings* listings) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  if (dos.device != Device::kNone) {
    int fd = fs.open(device_host_path(dos.device), O_WRONLY, 0);
    if (fd < 0) return run_error_for(-fd, FileOp::kOpen);
    file.fd = fd;
    file.readable = false;
    file.device = true;
    return 0;
  }
  int rc = open_with_fallback(fs, literal_host_path(dos), access, false, file);
  if (rc >= 0) return 0;
  if (rc != -ENOENT && rc != -ENOTDIR) return run_error_for(-rc, FileOp::kOpen);

  HostPath found = resolve_host_path(fs, dos, listings);
  if (found.error) return found.error;
  rc = open_with_fallback(fs, found.path, access, !found.exists, file);
  if (rc >= 0) {
    if (!found.exists) note_created(listings, found);
    return 0;
  }
  return run_error_for(-rc, found.exists ? FileOp::kOpen : FileOp::kCreate);
}

}  // namespace host
