#include "dos/dos_open.h"

#include <errno.h>

#include "host/errno_map.h"
#include "host/run_error.h"

namespace dos {

using host::close_file;
using host::FileInfo;
using host::FileKind;
using host::FileOp;
using host::FileSystem;
using host::Identity;
using host::kAllData;
using host::kCurrentFolder;
using host::kDeviceUnavailable;
using host::kFileNotFound;
using host::kPathFileAccessError;
using host::kPermissionDenied;
using host::LockKind;
using host::OpenFile;
using host::run_error_for;

namespace {

bool access_refused(int rc) { return rc == -EACCES || rc == -EPERM || rc == -EROFS; }

int refuse(Trouble& trouble, const std::string& path, std::string why) {
  trouble = {path, 0, std::move(why)};
  return kPathFileAccessError;
}

int host_error(Trouble& trouble, const std::string& path, int rc, FileOp op) {
  trouble = {path, -rc, ""};
  return run_error_for(-rc, op);
}

// Tries each access mode in turn while the host refuses access; returns the
// descriptor, or the first refusal. A file is created only when it is not
// there at all, so that the run knows it made it.
int open_with_fallback(FileSystem& fs, int folder, const std::string& name, Access access, bool create,
                       OpenFile& file) {
  using host::Use;
  static constexpr Use kRecordUses[] = {Use::kReadWrite, Use::kWrite, Use::kRead};
  static constexpr Use kAppendUses[] = {Use::kReadWrite, Use::kWrite};
  static constexpr Use kReadUses[] = {Use::kRead};
  const Use* uses = access == Access::kRecords ? kRecordUses : access == Access::kAppend ? kAppendUses : kReadUses;
  int count = access == Access::kRecords ? 3 : access == Access::kAppend ? 2 : 1;
  int first = 0;
  for (int i = 0; i < count; ++i) {
    // Appends go where the kernel finds the end, so a writer appending at
    // the same moment loses nothing; an append-only file also allows no
    // other.
    host::OpenMode mode{uses[i], access == Access::kAppend, create && uses[i] != Use::kRead};
    int fd = fs.open_at(folder, name, mode);
    if (fd >= 0) {
      file.fd = fd;
      file.readable = uses[i] != Use::kWrite;
      file.writable = uses[i] != Use::kRead;
      file.append = access == Access::kAppend;
      file.folder = folder;
      file.name = name;
      return fd;
    }
    if (first == 0) first = fd;
    if (!access_refused(fd)) break;
  }
  return first;
}

// A log that an earlier run as root created in someone's folder is root's
// own and theirs to append to: it is taken over for the folder's owner. Only
// a plain file with one name, reached by the walk in that very folder,
// qualifies, so nothing else of root's can be handed over this way.
int take_over_root_file(FileSystem& fs, const Folder& folder, const std::string& name, Access access,
                        const Identity& owner, OpenFile& file) {
  if (int rc = fs.act_as(fs.own_identity()); rc < 0) return rc;
  OpenFile taken;
  int fd = open_with_fallback(fs, folder.fd, name, access, false, taken);
  if (fd < 0) return fd;
  FileInfo info;
  int rc = fs.stat_fd(fd, info);
  if (rc == 0 && !(info.regular && info.owner == fs.own_identity().user && info.links == 1)) rc = -EACCES;
  if (rc == 0) rc = fs.change_owner(fd, owner);
  if (rc < 0) {
    fs.close(fd);
    return -EACCES;
  }
  file = taken;
  return fd;
}

// Who opens in `folder`: the run itself, or, for a run as root, the
// folder's owner and group. With `shared_refused`, a folder that others
// than its owner may write is refused, as its entries are anybody's.
int owner_of(FileSystem& fs, Folders& folders, Folder& folder, bool shared_refused, Identity& owner, Trouble& trouble) {
  owner = fs.own_identity();
  if (!fs.privileged()) return 0;
  const FileInfo* info = nullptr;
  const std::string path = folder.path.empty() ? "." : folder.path;
  if (int rc = folders.info(fs, folder, &info); rc < 0) return host_error(trouble, path, rc, FileOp::kOpen);
  if (shared_refused) {
    if (std::string why = others_may_write(fs, *info); !why.empty())
      return refuse(trouble, path, "a folder that others than its owner may write (" + why + ")");
  }
  owner = {info->owner, info->group};
  return 0;
}

// Opens entry `name` of `folder` as `owner`; minus errno or the descriptor.
int open_as(FileSystem& fs, const Folder& folder, const std::string& name, Access access, bool create,
            const Identity& owner, OpenFile& file) {
  if (fs.privileged()) {
    if (int rc = fs.act_as(owner); rc < 0) return rc;
  }
  int fd = open_with_fallback(fs, folder.fd, name, access, create, file);
  if (fd == -EACCES && !create && owner.user != fs.own_identity().user) {
    if (int taken = take_over_root_file(fs, folder, name, access, owner, file); taken >= 0) return taken;
  }
  return fd;
}

int open_device(FileSystem& fs, Device device, OpenFile& file, Trouble& trouble) {
  int fd = fs.open(device_host_path(device), {host::Use::kWrite});
  if (fd < 0) return host_error(trouble, device_host_path(device), fd, FileOp::kOpen);
  file.fd = fd;
  file.path = device_host_path(device);
  file.readable = false;
  file.device = true;
  return 0;
}

// Opens the file `dos` names. The matching rule: the name as written; else
// with its letters in lower case; else matched to the folder's entries
// without regard to case. A link is followed as the walk's rules allow, to
// the entry it names exactly. Without `create`, a missing file is -ENOENT.
int open_named(FileSystem& fs, const DosPath& dos, Access access, bool create, OpenFile& file, Folders& folders,
               Trouble& trouble) {
  Place place = walk_to_folder(fs, dos, folders);
  if (place.error) {
    trouble = place.trouble;
    return place.error;
  }
  const std::string& part = dos.parts.back();
  Names names = names_to_try(part, *place.folder, folders);
  bool as_written = true;  // still the record's own name, not a link's target
  std::string shown;       // the link the record named, once one was followed
  for (;;) {
    Folder& folder = *place.folder;
    Identity owner;
    if (int error = owner_of(fs, folders, folder, access == Access::kAppend, owner, trouble)) return error;
    int rc = -ENOENT;
    std::string tried;
    for (const std::string& name : names) {
      tried = name;
      rc = open_as(fs, folder, name, access, false, owner, file);
      if (rc != -ENOENT) break;
    }
    if (rc == -ENOENT && as_written && !folder.listing && part != "." && part != "..") {
      const Listing* listing = nullptr;
      if (int listed = folders.listing(fs, folder, &listing); listed < 0)
        return host_error(trouble, folder.path.empty() ? "." : folder.path, listed, FileOp::kListDir);
      std::string entry = listing->match(part);
      if (!entry.empty() && !names.has(entry)) {
        tried = entry;
        rc = open_as(fs, folder, entry, access, false, owner, file);
      }
    }
    if (rc >= 0) {
      file.path = shown.empty() ? path_in(folder, tried) : shown;
      file.through_link = !shown.empty();
      return 0;
    }
    if (rc == -ELOOP) {
      // Messages name the link, as the record reached it.
      if (shown.empty()) shown = path_in(folder, tried);
      place.name = tried;
      place.exists = fs.stat_at(folder.fd, tried, place.info) == 0;
      if (!place.exists || place.info.kind != FileKind::kLink)
        return host_error(trouble, path_in(folder, tried), rc, FileOp::kOpen);
      if (int error = follow_link(fs, folders, place)) {
        trouble = place.trouble;
        return error;
      }
      names = Names(place.name);
      as_written = false;
      if (place.exists) continue;
    } else if (rc != -ENOENT) {
      return host_error(trouble, path_in(folder, tried), rc, FileOp::kOpen);
    }
    if (!create) return -ENOENT;
    // Made under the name as written, its code page 437 letters in UTF-8 as
    // host names have them (a link's target: as it names it).
    Folder& home = *place.folder;
    if (int error = owner_of(fs, folders, home, access == Access::kAppend, owner, trouble)) return error;
    std::string name = as_written ? utf8_name(part) : place.name;
    rc = open_as(fs, home, name, access, true, owner, file);
    // Someone else made it just now: it is theirs, and opened as it is.
    if (rc == -EEXIST) {
      names = Names(name);
      as_written = false;
      continue;
    }
    if (rc < 0) return host_error(trouble, path_in(home, name), rc, FileOp::kCreate);
    Folders::note_created(home, name);
    file.path = shown.empty() ? path_in(home, name) : shown;
    file.through_link = !shown.empty();
    if (access == Access::kAppend) file.created_in = fs.open_at(home.fd, ".", {host::Use::kFolder});
    return 0;
  }
}

// Whether the file on `device`, open as `fd`, lies on a kernel file system;
// asked once per device.
int on_kernel_file_system(FileSystem& fs, Folders& folders, unsigned long long device, int fd) {
  auto known = folders.kernel_devices.find(device);
  if (known != folders.kernel_devices.end()) return known->second;
  int kernel = fs.on_kernel_file_system(fd);
  if (kernel >= 0) folders.kernel_devices[device] = kernel;
  return kernel;
}

// Why no stamp may go to an entry of this kind; empty when one may.
std::string wrong_kind(const FileInfo& info) {
  switch (info.kind) {
    case FileKind::kBlockDevice: return "a block device (a disk), not a log";
    case FileKind::kCharDevice: return "a device; only the names CON and NUL stand for devices here";
    case FileKind::kSocket: return "a socket, not a log";
    default: return "";
  }
}

constexpr const char* kKernelFile = "a file of the kernel's own (proc, sysfs and the like), not a log";
constexpr const char* kNoReader = "a FIFO that no process reads";

}  // namespace

int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Folders& folders,
                  Trouble* trouble) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  Trouble ignored;
  if (dos.device != Device::kNone) return open_device(fs, dos.device, file, trouble ? *trouble : ignored);
  return open_named(fs, dos, access, true, file, folders, trouble ? *trouble : ignored);
}

int open_existing_dos_file(FileSystem& fs, const DosPath& dos, OpenFile& file, Folders& folders, std::string& path,
                           Access access, Trouble* trouble) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  Trouble ignored;
  int rc = open_named(fs, dos, access, false, file, folders, trouble ? *trouble : ignored);
  path = file.path;
  return rc == -ENOENT ? kFileNotFound : rc;
}

int check_entry(const FileInfo& info, Trouble& trouble, const std::string& path) {
  if (info.kind == FileKind::kDirectory) return host_error(trouble, path, -EISDIR, FileOp::kOpen);
  if (std::string why = wrong_kind(info); !why.empty()) return refuse(trouble, path, why);
  return 0;
}

int check_opened(FileSystem& fs, OpenFile& file, const FileInfo& info, Folders& folders, Trouble& trouble) {
  file.device_id = info.device;
  file.inode = info.inode;
  int error = 0;
  if (info.kind == FileKind::kRegular) {
    int kernel = on_kernel_file_system(fs, folders, info.device, file.fd);
    if (kernel < 0) error = host_error(trouble, file.path, kernel, FileOp::kOpen);
    if (kernel > 0) error = refuse(trouble, file.path, kKernelFile);
  } else if (info.kind == FileKind::kFifo) {
    // Opened for reading too, the run would be its own reader, and the
    // stamp would vanish with it; for writing alone, a FIFO nobody reads
    // says so at once.
    fs.close(file.fd);
    file.fd = fs.open_at(file.folder, file.name, {host::Use::kWrite});
    if (file.fd == -ENXIO) {
      file.fd = -1;
      trouble = {file.path, 0, kNoReader};
      return kDeviceUnavailable;
    }
    if (file.fd < 0) {
      int rc = file.fd;
      file.fd = -1;
      return host_error(trouble, file.path, rc, FileOp::kOpen);
    }
    file.readable = false;
    file.device = true;
  } else {
    error = check_entry(info, trouble, file.path);
  }
  if (error) close_file(fs, file);
  return error;
}

int act_as_records_owner(FileSystem& fs, const OpenFile& table, const FileInfo& info, Trouble& trouble) {
  if (!fs.privileged()) return 0;
  // The setup file always lies in the current folder.
  FileInfo folder;
  if (int rc = fs.stat_at(kCurrentFolder, ".", folder); rc < 0) return host_error(trouble, ".", rc, FileOp::kOpen);
  std::string why = others_may_write(fs, info);
  if (why.empty() && info.owner != 0) why = "it belongs to user " + std::to_string(info.owner);
  if (why.empty()) why = others_may_write(fs, folder);
  if (why.empty() && folder.owner != 0) why = "its folder belongs to user " + std::to_string(folder.owner);
  if (why.empty()) return 0;
  Identity who = info.owner != 0 ? Identity{info.owner, info.group} : Identity{folder.owner, folder.group};
  if (who.user == 0)
    return refuse(trouble, table.path,
                  "others than root may change it (" + why + "), so its records are nobody's word");
  if (int rc = fs.become(who); rc < 0) return host_error(trouble, table.path, rc, FileOp::kOpen);
  return 0;
}

int probe_dos_file(FileSystem& fs, const DosPath& dos, Folders& folders, Probe& probe) {
  probe = Probe{};
  if (dos.error) return dos.error;
  if (dos.device != Device::kNone) {
    probe.path = device_host_path(dos.device);
    probe.exists = true;
    probe.regular = false;
    // Opened for writing and closed at once, as the stamp run would open
    // it: with no terminal, CON is no device at all.
    OpenFile device;
    int error = open_device(fs, dos.device, device, probe.trouble);
    close_file(fs, device);
    return error;
  }
  Place place = resolve_host_path(fs, dos, folders);
  probe.path = place.path;
  if (place.error) {
    probe.trouble = place.trouble;
    if (probe.path.empty()) probe.path = literal_host_path(dos);
    return place.error;
  }
  probe.exists = place.exists;
  Identity owner;
  if (int error = owner_of(fs, folders, *place.folder, true, owner, probe.trouble)) return error;
  if (fs.privileged()) {
    if (int rc = fs.act_as(owner); rc < 0) return host_error(probe.trouble, probe.path, rc, FileOp::kOpen);
  }
  const Folder& folder = *place.folder;
  if (!probe.exists) {
    int rc = fs.can_write_at(folder.fd, "");
    return rc < 0 ? host_error(probe.trouble, folder.path.empty() ? "." : folder.path, rc, FileOp::kCreate) : 0;
  }
  const FileInfo& info = place.info;
  if (int error = check_entry(info, probe.trouble, probe.path)) return error;
  if (int rc = fs.can_write_at(folder.fd, place.name); rc < 0)
    return host_error(probe.trouble, probe.path, rc, FileOp::kOpen);
  probe.regular = info.regular;
  probe.size = info.size;
  probe.device_id = info.device;
  probe.inode = info.inode;
  if (info.kind == FileKind::kFifo) {
    // Whether anyone reads it can only be learned by opening it for
    // writing; nothing is written, and it is closed at once.
    int fd = fs.open_at(folder.fd, place.name, {host::Use::kWrite});
    if (fd == -ENXIO) {
      probe.trouble = {probe.path, 0, kNoReader};
      return kDeviceUnavailable;
    }
    if (fd >= 0) fs.close(fd);
  }
  if (!info.regular) return 0;
  // What the stamp run's open would meet: a kernel file, a lock held by
  // someone else; then the last bytes, for the caller to look for the mark
  // in. A log that may not be read has none to show.
  int fd = fs.open_at(folder.fd, place.name, {host::Use::kRead});
  if (fd < 0) fd = fs.open_at(folder.fd, place.name, {host::Use::kLookUp});
  if (fd < 0) return 0;
  int error = 0;
  int kernel = on_kernel_file_system(fs, folders, info.device, fd);
  if (kernel > 0) error = refuse(probe.trouble, probe.path, kKernelFile);
  if (!error && fs.lock_held(fd, LockKind::kExclusive, kAllData) > 0) {
    probe.trouble = {probe.path, 0, host::kHeldByOthersWords};
    error = kPermissionDenied;
  }
  if (!error && info.size > 0) {
    probe.tail_start = info.size > kProbedTail ? info.size - kProbedTail : 0;
    probe.tail.resize(size_t(info.size - probe.tail_start));
    ssize_t got = fs.pread(fd, probe.tail.data(), probe.tail.size(), off_t(probe.tail_start));
    probe.tail.resize(got > 0 ? size_t(got) : 0);
  }
  fs.close(fd);
  return error;
}

}  // namespace dos
