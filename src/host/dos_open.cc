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
  static constexpr int kReadModes[] = {O_RDONLY};
  const int* modes = access == Access::kRecords ? kRecordModes : access == Access::kAppend ? kAppendModes : kReadModes;
  int count = access == Access::kRecords ? 3 : access == Access::kAppend ? 2 : 1;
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
      file.path = path;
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
int take_over_root_file(FileSystem& fs, const std::string& path, Access access, const Identity& owner, OpenFile& file) {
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

// Does `act` with the identity of the owner of folder `dir` when the run
// is privileged, and returns what it returns: minus errno or a result.
template <typename Act>
int as_folder_owner(FileSystem& fs, const std::string& dir, Folders& folders, Act act, Identity* owner_out = nullptr) {
  if (!fs.privileged()) return act();
  const FileInfo* folder = nullptr;
  if (int rc = folders.info(fs, dir, &folder); rc < 0) return rc;
  Identity owner{folder->owner, folder->group};
  Identity self = fs.own_identity();
  if (owner_out) *owner_out = owner;
  if (owner.user == self.user && owner.group == self.group) return act();
  int rc = fs.act_as(owner);
  if (rc == 0) rc = act();
  if (int back = fs.act_as(self); back < 0) return back;
  return rc;
}

// Opens `path` in folder `dir` as that folder's owner when the run is
// privileged; returns the descriptor or minus errno.
int open_in_folder(FileSystem& fs, const std::string& path, const std::string& dir, Access access, bool create,
                   OpenFile& file, Folders& folders) {
  Identity owner = fs.own_identity();
  int rc = as_folder_owner(
      fs, dir, folders, [&] { return open_with_fallback(fs, path, access, create, file); }, &owner);
  // The identity could not be put back: nothing more may be opened.
  if (rc < 0 && file.is_open()) close_file(fs, file);
  if (rc == -EACCES && owner.user != fs.own_identity().user) {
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

// The host's answers for a name that is not there.
bool missing(int rc) { return rc == -ENOENT || rc == -ENOTDIR; }

// Opens the file `dos` names, and gives the host path it opened in `opened`.
// The matching rule: the path as written; else with its letters in lower
// case; else each component matched to a folder's entries without regard
// to case. What the run knows of a folder already (that it is missing, or
// its listing) saves the opens that could only fail. Without `create`, a
// missing file is -ENOENT.
int open_named(FileSystem& fs, const DosPath& dos, Access access, bool create, OpenFile& file, Folders& folders,
               std::string& opened, Trouble& trouble) {
  opened = literal_host_path(dos);
  const std::string dir = folder_of(opened);
  const FileInfo* folder = nullptr;
  int rc = folders.info(fs, dir, &folder);
  const bool folder_there = rc == 0;
  if (folder_there) {
    const Listing* kept = folders.kept_listing(dir);
    rc = kept && !kept->has(dos.parts.back()) ? -ENOENT : open_in_folder(fs, opened, dir, access, false, file, folders);
  }
  if (!missing(rc)) {
    if (rc >= 0) return 0;
    trouble = {opened, -rc};
    return run_error_for(-rc, FileOp::kOpen);
  }
  // In lower case, unless the folder is listed: its listing knows better.
  // A folder as written in which a second name is missed is listed instead:
  // from then on its names cost no open that could fail. (A privileged run
  // looks the folder up anyway, for its owner.)
  const std::string lower = lower_case_host_path(dos);
  const std::string lower_dir = folder_of(lower);
  bool guess = lower != opened && (!folder_there || folders.note_miss(dir) < 2);
  bool there = !fs.privileged() || folders.info(fs, lower_dir, &folder) == 0;
  if (guess && there && !folders.kept_listing(lower_dir)) {
    rc = open_in_folder(fs, lower, lower_dir, access, false, file, folders);
    if (rc >= 0) {
      opened = lower;
      return 0;
    }
    if (!missing(rc)) {
      trouble = {lower, -rc};
      return run_error_for(-rc, FileOp::kOpen);
    }
  }
  HostPath found = resolve_host_path(fs, dos, folders);
  if (found.error) {
    trouble = found.trouble;
    return found.error;
  }
  if (!found.exists && !create) return -ENOENT;
  opened = found.path;
  rc = open_in_folder(fs, found.path, found.dir, access, !found.exists, file, folders);
  if (rc < 0) {
    trouble = {found.path, -rc};
    return run_error_for(-rc, found.exists ? FileOp::kOpen : FileOp::kCreate);
  }
  if (!found.exists) folders.note_created(found.dir, found.name);
  return 0;
}

}  // namespace

int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Folders& folders,
                  Trouble* trouble) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  if (dos.device != Device::kNone) return open_device(fs, dos.device, file);
  std::string opened;
  Trouble ignored;
  return open_named(fs, dos, access, true, file, folders, opened, trouble ? *trouble : ignored);
}

int open_existing_dos_file(FileSystem& fs, const DosPath& dos, OpenFile& file, Folders& folders, std::string& path,
                           Access access, Trouble* trouble) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  Trouble ignored;
  int rc = open_named(fs, dos, access, false, file, folders, path, trouble ? *trouble : ignored);
  return rc == -ENOENT ? kFileNotFound : rc;
}

int probe_dos_file(FileSystem& fs, const DosPath& dos, Folders& folders, Probe& probe) {
  probe = Probe{};
  if (dos.error) return dos.error;
  if (dos.device != Device::kNone) {
    probe.path = device_host_path(dos.device);
    probe.exists = true;
    probe.regular = false;
    return 0;
  }
  probe.path = literal_host_path(dos);
  std::string dir = folder_of(probe.path);
  FileInfo info;
  int rc = fs.stat_path(probe.path, info);
  if (rc == -ENOENT || rc == -ENOTDIR) {
    HostPath found = resolve_host_path(fs, dos, folders);
    if (found.error) {
      probe.trouble = found.trouble;
      return found.error;
    }
    probe.path = found.path;
    dir = found.dir;
    rc = found.exists ? fs.stat_path(probe.path, info) : 0;
    probe.exists = found.exists;
  } else {
    probe.exists = rc == 0;
  }
  // What the stamp run's open would meet: a folder where the log should
  // be, or the access of the folder's owner when run as root.
  if (rc == 0 && probe.exists && info.directory) rc = -EISDIR;
  if (rc == 0) {
    const std::string& target = probe.exists ? probe.path : dir;
    rc = as_folder_owner(fs, dir, folders, [&] { return fs.can_write(target, !probe.exists); });
  }
  if (rc < 0) {
    probe.trouble = {probe.exists ? probe.path : dir, -rc};
    return run_error_for(-rc, probe.exists ? FileOp::kOpen : FileOp::kCreate);
  }
  if (!probe.exists) return 0;
  probe.regular = info.regular;
  probe.size = info.size;
  if (!info.regular || info.size == 0) return 0;
  // The last bytes, for the caller to look for the mark in; a log that may
  // not be read has none to show.
  OpenFile file;
  if (open_with_fallback(fs, probe.path, Access::kRead, false, file) < 0) return 0;
  probe.tail_start = info.size > kProbedTail ? info.size - kProbedTail : 0;
  probe.tail.resize(size_t(info.size - probe.tail_start));
  ssize_t got = fs.pread(file.fd, probe.tail.data(), probe.tail.size(), off_t(probe.tail_start));
  probe.tail.resize(got > 0 ? size_t(got) : 0);
  close_file(fs, file);
  return 0;
}

}  // namespace host
