#include "host/dos_open.h"

#include <errno.h>
#include <fcntl.h>

#include "host/errno_map.h"
#include "host/run_error.h"

namespace host {
namespace {

bool access_refused(int rc) { return rc == -EACCES || rc == -EPERM || rc == -EROFS; }

// Tries each access mode in turn while the host refuses access; returns the
// descriptor, or the first refusal.
int open_with_fallback(FileSystem& fs, const std::string& path, Access access, bool create, OpenFile& file,
                       int more_flags = 0) {
  static constexpr int kRecordModes[] = {O_RDWR, O_WRONLY, O_RDONLY};
  static constexpr int kAppendModes[] = {O_RDWR, O_WRONLY};
  const int* modes = access == Access::kRecords ? kRecordModes : kAppendModes;
  int count = access == Access::kRecords ? 3 : 2;
  // Appends go where the kernel finds the end, so a writer appending at the
  // same moment loses nothing; an append-only file also allows no other.
  int extra = more_flags | O_NONBLOCK | (access == Access::kAppend ? O_APPEND : 0);
  int first = 0;
  for (int i = 0; i < count; ++i) {
    int mode = modes[i];
    int flags = mode | extra | (create && mode != O_RDONLY ? O_CREAT : 0);
    int fd = fs.open(path, flags, 0666);
    if (fd >= 0) {
      file.fd = fd;
      file.readable = mode != O_WRONLY;
      file.writable = mode != O_RDONLY;
      file.append = access == Access::kAppend;
      return fd;
    }
    if (first == 0) first = fd;
    if (!access_refused(fd)) break;
  }
  return first;
}

// A log that an earlier run as root created in someone's folder is root's
// own and theirs to append to: it is taken over for the folder's owner. Only
// a plain file directly in the folder qualifies (no link, one name), so
// nothing else of root's can be handed over this way.
int take_over_root_file(FileSystem& fs, const std::string& path, Access access, const Identity& owner,
                        OpenFile& file) {
  OpenFile taken;
  int fd = open_with_fallback(fs, path, access, false, taken, O_NOFOLLOW);
  if (fd < 0) return fd;
  FileInfo info;
  int rc = fs.stat_fd(fd, info);
  if (rc == 0 && !(info.regular && info.owner == fs.own_identity().user && info.links == 1)) rc = -EACCES;
  if (rc == 0) rc = fs.change_owner(fd, owner);
  if (rc < 0) {
    fs.close(fd);
    return rc;
  }
  file = taken;
  return fd;
}

// Opens `path` in folder `dir` as that folder's owner when the run is
// privileged; returns the descriptor or minus errno.
int open_in_folder(FileSystem& fs, const std::string& path, const std::string& dir, Access access, bool create,
                   OpenFile& file, Folders& folders) {
  if (!fs.privileged()) return open_with_fallback(fs, path, access, create, file);
  const FileInfo* folder = nullptr;
  if (int rc = folders.info(fs, dir, &folder); rc < 0) return rc;
  Identity owner{folder->owner, folder->group};
  Identity self = fs.own_identity();
  if (owner.user == self.user && owner.group == self.group) return open_with_fallback(fs, path, access, create, file);

  int rc = fs.act_as(owner);
  if (rc == 0) rc = open_with_fallback(fs, path, access, create, file);
  if (int back = fs.act_as(self); back < 0) {
    if (rc >= 0) close_file(fs, file);
    return back;
  }
  if (rc == -EACCES && owner.user != self.user) {
    if (int taken = take_over_root_file(fs, path, access, owner, file); taken >= 0) return taken;
  }
  return rc;
}

int open_device(FileSystem& fs, Device device, OpenFile& file) {
  int fd = fs.open(device_host_path(device), O_WRONLY | O_NONBLOCK, 0);
  if (fd < 0) return run_error_for(-fd, FileOp::kOpen);
  file.fd = fd;
  file.readable = false;
  file.device = true;
  return 0;
}

// Opens the file `dos` names, the path as written first, and gives the host
// path it opened in `opened`. Without `create`, a missing file is -ENOENT.
int open_named(FileSystem& fs, const DosPath& dos, Access access, bool create, OpenFile& file, Folders& folders,
               std::string& opened) {
  opened = literal_host_path(dos);
  int rc = open_in_folder(fs, opened, folder_of(opened), access, false, file, folders);
  if (rc != -ENOENT && rc != -ENOTDIR) return rc < 0 ? run_error_for(-rc, FileOp::kOpen) : 0;

  HostPath found = resolve_host_path(fs, dos, folders);
  if (found.error) return found.error;
  if (!found.exists && !create) return -ENOENT;
  opened = found.path;
  rc = open_in_folder(fs, found.path, found.dir, access, !found.exists, file, folders);
  if (rc < 0) return run_error_for(-rc, found.exists ? FileOp::kOpen : FileOp::kCreate);
  if (!found.exists) folders.note_created(found.dir, found.name);
  return 0;
}

}  // namespace

int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Folders& folders) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  if (dos.device != Device::kNone) return open_device(fs, dos.device, file);
  std::string opened;
  return open_named(fs, dos, access, true, file, folders, opened);
}

int open_existing_dos_file(FileSystem& fs, const DosPath& dos, OpenFile& file, Folders& folders, std::string& path) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  int rc = open_named(fs, dos, Access::kRecords, false, file, folders, path);
  return rc == -ENOENT ? kFileNotFound : rc;
}

}  // namespace host
