#include "dos/dos_open.h"

#include <string>
#include <vector>

#include "host/outcome.h"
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
using host::Outcome;
using host::outcome_of;
using host::run_error_of;

namespace {

bool access_refused(int rc) {
  Outcome outcome = outcome_of(rc);
  return outcome == Outcome::kRefused || outcome == Outcome::kNotPermitted || outcome == Outcome::kReadOnly;
}

int refuse(Trouble& trouble, const std::string& path, std::string why) {
  trouble = {path, 0, std::move(why)};
  return kPathFileAccessError;
}

int host_error(Trouble& trouble, const std::string& path, int rc, FileOp op) {
  trouble = {path, rc, ""};
  return run_error_of(rc, op);
}

constexpr const char* kKernelFile = "a file of the kernel's own (proc, sysfs and the like), not a log";
constexpr const char* kNoReader = "a FIFO that no process reads";
constexpr const char* kWriteOnly = "it may be written but not read, so its end-of-file mark cannot be looked for";

// The entry of `listing` that stands for the log `name` made for the
// record's component `part`: in any case when `name` is the component as
// written, exactly when it is a link's target. Empty when there is none.
std::string entry_for(const Listing& listing, const std::string& part, const std::string& name) {
  if (utf8_name(part) == name) return listing.match(part);
  return listing.has(name) ? name : "";
}

// Tries each access mode in turn while the host refuses access; returns the
// descriptor, or the first refusal. A file is created only when it is not
// there at all, so that the run knows it made it.
int open_with_fallback(FileSystem& fs, int folder, const std::string& name, Access access, bool create, bool follow,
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
    host::OpenMode mode{uses[i], access == Access::kAppend, create && uses[i] != Use::kRead, follow};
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

// Whether the file on `device`, open as `fd`, lies on a kernel file system;
// asked once per device.
int on_kernel_file_system(FileSystem& fs, Folders& folders, unsigned long long device, int fd) {
  auto known = folders.kernel_devices.find(device);
  if (known != folders.kernel_devices.end()) return known->second;
  int kernel = fs.on_kernel_file_system(fd);
  if (kernel >= 0) folders.kernel_devices[device] = kernel;
  return kernel;
}

// The folder of a log a run as root would write, asked whether others
// than its owner may change it without the sticky bit: 0, or the refusal.
int refuse_shared(FileSystem& fs, Folders& folders, Folder& folder, Trouble& trouble) {
  const FileInfo* info = nullptr;
  if (int rc = folders.info(fs, folder, &info); rc < 0)
    return host_error(trouble, folder.path.empty() ? "." : folder.path, rc, FileOp::kOpen);
  if (std::string why = others_may_write(fs, *info); !why.empty())
    return refuse(trouble, folder.path.empty() ? "." : folder.path,
                  "a folder that others than its owner may write (" + why + ")");
  // The answer stands until the folder's mode is asked again (a listing asks).
  folder.owners_only = true;
  return 0;
}

// A folder that others than its owner may change without the sticky bit:
// its entries are anybody's word, and a run as root writes no log there.
// Asked of a folder once, until its mode is asked again. 0, or the refusal.
int refuse_if_shared(FileSystem& fs, Folders& folders, Folder& folder, Access access, Trouble& trouble) {
  if (access != Access::kAppend || folder.owners_only || !folders.privileged()) return 0;
  return refuse_shared(fs, folders, folder, trouble);
}

// A file of root's with more than one name, in a folder others may write
// even with the sticky bit: where hard links to others' files are allowed,
// anyone there could have made this name for a file of root's. 0, or the
// refusal.
int refuse_second_name(FileSystem& fs, Folders& folders, const Place& place, const std::string& path,
                       Trouble& trouble) {
  if (place.user != 0 || !place.info.is_regular() || place.info.links <= 1 || !folders.privileged()) return 0;
  const FileInfo* info = nullptr;
  if (int rc = folders.info(fs, *place.folder, &info); rc < 0) return host_error(trouble, path, rc, FileOp::kOpen);
  if (who_else_may_write(fs, *info).empty()) return 0;
  return refuse(trouble, path,
                "a file of root's with another name elsewhere, in a folder others may write: anyone there could "
                "have made this name for it");
}

std::string user_name(unsigned user) { return user == 0 ? "root" : "user " + std::to_string(user); }

// Why the entry `place` found may not be opened as the one who opens it,
// when it belongs to someone else: whose it is and what to do.
int refused_as(FileSystem& fs, const Place& place, int rc, const std::string& path, Trouble& trouble) {
  if (!fs.privileged() || place.info.owner == place.user || !access_refused(rc))
    return host_error(trouble, path, rc, FileOp::kOpen);
  return refuse(trouble, path,
                "it belongs to " + user_name(place.info.owner) + ", and " + user_name(place.user) +
                    ", as whom it is opened, may not write it; give it to that user or remove it");
}

// The checks an entry `place` settled on meets before it is opened, as
// the one who would open it; `path` names it in messages. Returns 0 or the
// run error.
int judge_found(FileSystem& fs, Folders& folders, const Place& place, Access access, const std::string& path,
                Trouble& trouble) {
  // A log is only ever a file, a FIFO or the device CON or NUL stands for;
  // the setup file is what its folder's owner made it (a test's /dev/full).
  if (access == Access::kAppend) {
    // A regular file, as nearly every log is, needs no more looking at.
    if (int error = place.info.is_regular() ? 0 : check_entry(place.info, trouble, path)) return error;
  } else if (place.info.is_folder()) {
    return host_error(trouble, path, host::failure(Outcome::kIsAFolder), FileOp::kOpen);
  }
  if (int error = refuse_if_shared(fs, folders, *place.folder, access, trouble)) return error;
  if (int error = refuse_second_name(fs, folders, place, path, trouble)) return error;
  return act_for(fs, folders, place.user, path, trouble);
}

// The checks before a missing entry is made in `home`, as the one whose
// credentials the folder's steps take. Returns 0 or the run error.
int judge_missing(FileSystem& fs, Folders& folders, Folder& home, Access access, const std::string& path,
                  Trouble& trouble) {
  if (int error = refuse_if_shared(fs, folders, home, access, trouble)) return error;
  return act_for(fs, folders, home.user, path, trouble);
}

// A file of the kernel's own file systems, open as `fd`, is no log.
// Returns 0 or the run error.
int refuse_kernel_file(FileSystem& fs, Folders& folders, unsigned long long device, int fd, const std::string& path,
                       Trouble& trouble) {
  int kernel = on_kernel_file_system(fs, folders, device, fd);
  if (kernel < 0) return host_error(trouble, path, kernel, FileOp::kOpen);
  return kernel > 0 ? refuse(trouble, path, kKernelFile) : 0;
}

// What the regular log just opened turned out to be: one the run may write
// but not read (its end-of-file mark cannot be looked for) or a file of the
// kernel's own is refused, and closed. Returns 0 or the run error.
int check_opened(FileSystem& fs, OpenFile& file, const FileInfo& info, Folders& folders, Trouble& trouble) {
  file.device_id = info.device;
  file.inode = info.inode;
  int error = 0;
  if (info.is_regular() && !file.readable) {
    error = refuse(trouble, file.path, kWriteOnly);
  } else if (info.is_regular()) {
    error = refuse_kernel_file(fs, folders, info.device, file.fd, file.path, trouble);
  }
  if (error) close_file(fs, file);
  return error;
}

// Opens the existing entry `place` settled on and passed its checks, its
// kind known first: a device is refused before any open a driver would see,
// and a FIFO is opened once, for writing alone, so that the run is never
// its own reader and a FIFO nobody reads says so at once.
int open_found(FileSystem& fs, Folders& folders, Place& place, Access access, bool follow, OpenFile& file,
               Trouble& trouble) {
  Folder& folder = *place.folder;
  file.user = place.user;
  if (place.info.is_fifo() && access != Access::kRead) {
    int fd = fs.open_at(folder.fd, place.name, {host::Use::kWrite, false, false, follow});
    if (outcome_of(fd) == Outcome::kNoReader) {
      trouble = {file.path, 0, kNoReader};
      return kDeviceUnavailable;
    }
    if (fd < 0) return refused_as(fs, place, fd, file.path, trouble);
    file.fd = fd;
    file.folder = folder.fd;
    file.name = place.name;
    file.readable = false;
    file.device = true;
    file.device_id = place.info.device;
    file.inode = place.info.inode;
    return 0;
  }
  int fd = open_with_fallback(fs, folder.fd, place.name, access, false, follow, file);
  // Only root may change a folder of root's: a link there now is no swap
  // of someone else's.
  if (outcome_of(fd) == Outcome::kLink && !follow) return refuse(trouble, file.path, kChanged);
  if (fd < 0) return refused_as(fs, place, fd, file.path, trouble);
  file.size = place.info.size;
  return access == Access::kAppend ? check_opened(fs, file, place.info, folders, trouble) : 0;
}

// Makes the missing log `place` names for the record's component `part`.
// Decided under the folder's lock, on its entries read again: when one for
// the log is there now, someone made it meanwhile, `place.name` becomes it
// and the result is kExists, for the caller to open it as it is. The log is
// made unnamed where the file system allows, so that it is seen only with
// its stamp; else under its name, and it stays, as a node may write to it
// at once. Returns 0, kExists or the run error.
int create_log(FileSystem& fs, Folders& folders, Place& place, const std::string& part, OpenFile& file,
               Trouble& trouble) {
  Folder& home = *place.folder;
  const std::string folder_path = home.path.empty() ? "." : home.path;
  int held = fs.lock_folder(home.fd, folders.time());
  if (outcome_of(held) == Outcome::kHeldByOthers) {
    trouble = {folder_path, 0, host::kHeldByOthersWords};
    return kPermissionDenied;
  }
  if (held < 0) return host_error(trouble, path_in(home, place.name), held, FileOp::kCreate);
  const Listing* listing = nullptr;
  if (int rc = folders.list_again(fs, home, &listing); rc < 0) {
    fs.close(held);
    return host_error(trouble, folder_path, rc, FileOp::kListDir);
  }
  if (std::string found = entry_for(*listing, part, place.name); !found.empty()) {
    fs.close(held);
    place.name = found;
    return host::failure(Outcome::kExists);
  }
  int fd = fs.create_unnamed(home.fd);
  if (fd >= 0) {
    file.fd = fd;
    file.unnamed = true;
    file.folder = home.fd;
    file.name = place.name;
  } else if (outcome_of(fd) == Outcome::kNotSupported) {
    // A writer that takes no lock may make it this very moment (kExists).
    fd = open_with_fallback(fs, home.fd, place.name, Access::kAppend, true, false, file);
  }
  if (fd < 0) {
    fs.close(held);
    return outcome_of(fd) == Outcome::kExists ? fd
                                              : host_error(trouble, path_in(home, place.name), fd, FileOp::kCreate);
  }
  file.user = home.user;
  file.created_in = held;
  Folders::note_created(home, place.name);
  return 0;
}

// Creates the missing entry `place` names (for the record's component
// `part`), its checks passed. Returns 0,
// kExists when someone else made it first, or the run error.
int create_entry(FileSystem& fs, Folders& folders, Place& place, const std::string& part, Access access, OpenFile& file,
                 Trouble& trouble) {
  Folder& home = *place.folder;
  if (access == Access::kAppend) return create_log(fs, folders, place, part, file, trouble);
  int rc = open_with_fallback(fs, home.fd, place.name, access, true, false, file);
  if (outcome_of(rc) == Outcome::kExists) return rc;
  if (rc < 0) return host_error(trouble, path_in(home, place.name), rc, FileOp::kCreate);
  file.user = home.user;
  Folders::note_created(home, place.name);
  return 0;
}

// Opens the device file `path` for writing.
int open_device(FileSystem& fs, const std::string& path, OpenFile& file, Trouble& trouble) {
  int fd = fs.open(path, {host::Use::kWrite});
  if (fd < 0) return host_error(trouble, path, fd, FileOp::kOpen);
  file.fd = fd;
  file.path = path;
  file.readable = false;
  file.device = true;
  return 0;
}

// Finds the entry of `plan.place`, the folder the walk to `dos` reached, as
// every open does. Messages name the entry the record names, though a link
// of root's leads elsewhere.
void find_planned(FileSystem& fs, const DosPath& dos, Folders& folders, LogPlan& plan) {
  if (!plan.place.error) find_entry(fs, dos, folders, plan.place);
  plan.through_link = plan.place.exists && plan.place.info.is_link();
  if (plan.through_link) plan.link_path = plan.place.path;
}

// Settles the entry the walk found and judges it for `access`: what would
// be done, and what stands in the way. A missing entry is judged only when
// it would be made (`create`).
void judge_plan(FileSystem& fs, Folders& folders, Access access, bool create, LogPlan& plan) {
  Place& place = plan.place;
  if (!place.error) settle_entry(fs, folders, place);
  if (place.error) return;
  plan.action = !place.exists ? LogAction::kCreate : place.info.is_fifo() ? LogAction::kFifo : LogAction::kAppend;
  plan.follow = kernel_follows(folders, *place.folder) || place.user != 0;
  if (place.exists) {
    place.error = judge_found(fs, folders, place, access, plan.path(), place.trouble);
  } else if (create) {
    place.error = judge_missing(fs, folders, *place.folder, access, plan.path(), place.trouble);
  }
}

// Carries out `plan` for `access`: opens the entry, or makes it with
// `create` (without, a missing file is kNotFound). An entry someone else made
// just now is theirs: it is judged as any other and opened as it is.
int carry_out(FileSystem& fs, const DosPath& dos, Access access, bool create, LogPlan& plan, OpenFile& file,
              Folders& folders, Trouble& trouble) {
  constexpr int kTries = 3;
  Place& place = plan.place;
  file.through_link = plan.through_link;
  if (plan.through_link) file.path = plan.link_path;
  for (int tries = 1;; ++tries) {
    if (place.error) {
      trouble = place.trouble;
      return place.error;
    }
    if (!plan.through_link) file.path = std::move(place.path);
    if (place.exists) return open_found(fs, folders, place, access, plan.follow, file, trouble);
    if (!create) return host::failure(Outcome::kNotFound);
    int rc = create_entry(fs, folders, place, dos.parts.empty() ? "" : dos.parts.back(), access, file, trouble);
    if (outcome_of(rc) != Outcome::kExists) return rc;
    // A name that is there and leads nowhere is a link to a missing file.
    if (stat_entry(fs, folders, place) == 0 && !place.exists) {
      if (!plan.through_link) file.path = place.path;
      FileInfo entry;
      bool link = fs.stat_at(place.folder->fd, place.name, entry) == 0 && entry.is_link();
      return refuse(trouble, file.path, link ? "a link to a file that is not there" : kChanged);
    }
    if (tries == kTries && !place.error) return refuse(trouble, file.path, kChanged);
    judge_plan(fs, folders, access, create, plan);
  }
}

// Opens the file `dos` names as its plan for `access` says.
int open_named(FileSystem& fs, const DosPath& dos, Access access, bool create, OpenFile& file, Folders& folders,
               Trouble& trouble) {
  LogPlan plan{.place = walk_to_folder(fs, dos, folders)};
  find_planned(fs, dos, folders, plan);
  judge_plan(fs, folders, access, create, plan);
  return carry_out(fs, dos, access, create, plan, file, folders, trouble);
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

// What the stamp run's open of the regular file `plan` found would meet: a
// kernel file, a lock held by someone else; then the last bytes, for the
// caller to look for the mark in. A log that may not be read has none to
// show.
int probe_file(FileSystem& fs, Folders& folders, LogPlan& plan, Probe& probe) {
  const Place& place = plan.place;
  const FileInfo& info = place.info;
  const Folder& folder = *place.folder;
  int fd = fs.open_at(folder.fd, place.name, {host::Use::kRead, false, false, plan.follow});
  if (outcome_of(fd) == Outcome::kRefused) return refuse(plan.place.trouble, plan.path(), kWriteOnly);
  if (fd < 0) fd = fs.open_at(folder.fd, place.name, {host::Use::kLookUp, false, false, plan.follow});
  if (fd < 0) return 0;
  int error = refuse_kernel_file(fs, folders, info.device, fd, plan.path(), plan.place.trouble);
  int held = error ? 0 : fs.lock_held(fd, LockKind::kExclusive, kAllData);
  if (held > 0 || outcome_of(held) == Outcome::kOpenByOthers) {
    // Held now; the run waits for it, as long as its own wait allows.
    plan.place.trouble = {plan.path(), 0,
                          std::string(held > 0 ? host::kHeldByOthersWords : host::kOpenByOthersWords) +
                              ": held now; the run waits up to " + std::to_string(host::WaitLimit{}.each_ms / 1000) +
                              " s for it"};
    error = kPermissionDenied;
  }
  if (!error && info.size > 0) {
    probe.tail_start = info.size > kProbedTail ? info.size - kProbedTail : 0;
    probe.tail.resize(size_t(info.size - probe.tail_start));
    long long got = fs.pread(fd, probe.tail.data(), probe.tail.size(), probe.tail_start);
    probe.tail.resize(got > 0 ? size_t(got) : 0);
  }
  if (error) {
    fs.close(fd);
  } else {
    probe.fd = fd;
  }
  return error;
}

// What the planned open of an entry `plan` settled on would meet, learned
// without it. Returns 0 or the run error.
int probe_entry(FileSystem& fs, Folders& folders, LogPlan& plan, Probe& probe) {
  Place& place = plan.place;
  Folder& folder = *place.folder;
  probe.folder = folder.fd;
  if (plan.action == LogAction::kCreate) {
    int rc = fs.can_write_at(folder.fd, "");
    return rc < 0 ? host_error(plan.place.trouble, folder.path.empty() ? "." : folder.path, rc, FileOp::kCreate) : 0;
  }
  if (int rc = fs.can_write_at(folder.fd, place.name); rc < 0)
    return refused_as(fs, place, rc, plan.path(), plan.place.trouble);
  if (plan.action == LogAction::kFifo) {
    // Opened even for a moment, it would see a writer come and go, and a
    // reader waiting for one would take that for the end: whoever reads it
    // is looked for among the processes instead.
    long reader = fs.reader_of(place.info.device, place.info.inode);
    probe.reader = reader > 0 ? reader : 0;
  }
  return plan.action == LogAction::kAppend ? probe_file(fs, folders, plan, probe) : 0;
}

}  // namespace

int open_dos_file(FileSystem& fs, const DosPath& dos, Access access, OpenFile& file, Folders& folders,
                  Trouble* trouble) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  Trouble ignored;
  if (dos.device != Device::kNone)
    return open_device(fs, device_host_path(dos.device), file, trouble ? *trouble : ignored);
  return open_named(fs, dos, access, true, file, folders, trouble ? *trouble : ignored);
}

LogPlan plan_log(FileSystem& fs, const DosPath& dos, Folders& folders) {
  // The walk's place is made where the plan keeps it.
  const bool named = !dos.error && dos.device == Device::kNone;
  LogPlan plan{.place = named ? walk_to_folder(fs, dos, folders) : Place{}};
  if (dos.error) {
    plan.place.error = dos.error;
  } else if (!named) {
    plan.action = LogAction::kDevice;
    plan.place.path = device_host_path(dos.device);
  } else {
    find_planned(fs, dos, folders, plan);
    judge_plan(fs, folders, Access::kAppend, true, plan);
  }
  return plan;
}

int open_planned_log(FileSystem& fs, const DosPath& dos, LogPlan& plan, OpenFile& file, Folders& folders,
                     Trouble& trouble) {
  file = OpenFile{};
  if (plan.place.error) {
    trouble = plan.place.trouble;
    return plan.place.error;
  }
  if (plan.action == LogAction::kDevice) return open_device(fs, plan.place.path, file, trouble);
  return carry_out(fs, dos, Access::kAppend, true, plan, file, folders, trouble);
}

int probe_planned_log(FileSystem& fs, Folders& folders, LogPlan& plan, Probe& probe) {
  probe = Probe{};
  if (plan.place.error) return plan.place.error;
  if (plan.action == LogAction::kDevice) {
    // Opened for writing and closed at once, as the stamp run would open
    // it: with no terminal, CON is no device at all.
    OpenFile device;
    plan.place.error = open_device(fs, plan.place.path, device, plan.place.trouble);
    close_file(fs, device);
    return plan.place.error;
  }
  return plan.place.error = probe_entry(fs, folders, plan, probe);
}

int name_new_log(FileSystem& fs, OpenFile& file, const DosPath& dos, host::WaitLimit& time, Trouble& trouble) {
  if (!file.unnamed) {
    int rc = host::keep_created(fs, file);
    return rc < 0 ? host_error(trouble, file.path, rc, FileOp::kCreate) : 0;
  }
  // Under the folder's lock still, on its entries as they are now.
  std::vector<std::string> entries;
  FileInfo listed;
  if (int rc = fs.list_folder(file.created_in, entries, listed, time); rc < 0)
    return host_error(trouble, file.path, rc, FileOp::kListDir);
  const bool made = !entry_for(Listing(entries), dos.parts.empty() ? "" : dos.parts.back(), file.name).empty();
  int rc = made ? host::failure(Outcome::kExists) : host::keep_created(fs, file);
  if (outcome_of(rc) == Outcome::kExists) return kMadeMeanwhile;
  return rc < 0 ? host_error(trouble, file.path, rc, FileOp::kCreate) : 0;
}

int open_existing_dos_file(FileSystem& fs, const DosPath& dos, OpenFile& file, Folders& folders, std::string& path,
                           Access access, Trouble* trouble) {
  file = OpenFile{};
  if (dos.error) return dos.error;
  Trouble ignored;
  int rc = open_named(fs, dos, access, false, file, folders, trouble ? *trouble : ignored);
  path = file.path;
  return outcome_of(rc) == Outcome::kNotFound ? kFileNotFound : rc;
}

int check_entry(const FileInfo& info, Trouble& trouble, const std::string& path) {
  if (info.is_regular()) return 0;
  if (info.is_folder()) return host_error(trouble, path, host::failure(Outcome::kIsAFolder), FileOp::kOpen);
  if (std::string why = wrong_kind(info); !why.empty()) return refuse(trouble, path, why);
  return 0;
}

int drop_inherited_groups(FileSystem& fs, std::string& why) {
  if (!fs.privileged()) return 0;
  int rc = fs.drop_groups();
  if (rc == 0) return 0;
  why = "the supplementary groups could not be dropped: " + host::reason_of(rc);
  return run_error_of(rc, FileOp::kOpen);
}

int act_as_records_owner(FileSystem& fs, const OpenFile& table, const FileInfo& info, Trouble& trouble,
                         std::string& acting_as) {
  acting_as.clear();
  if (!fs.privileged()) return 0;
  // The setup file always lies in the current folder.
  FileInfo folder;
  if (int rc = fs.stat_at(kCurrentFolder, ".", folder); rc < 0) return host_error(trouble, ".", rc, FileOp::kOpen);
  std::string why = table.user != 0 ? "it was reached as " + user_name(table.user) : "";
  if (why.empty()) why = others_may_write(fs, info);
  if (why.empty() && info.owner != 0) why = "it belongs to user " + std::to_string(info.owner);
  bool folders_doing = false;
  if (why.empty()) {
    why = others_may_write(fs, folder);
    if (why.empty() && folder.owner != 0) why = "its folder belongs to user " + std::to_string(folder.owner);
    folders_doing = true;
  }
  if (why.empty()) return 0;
  // The user's own groups, as a login gives them: never the file's.
  unsigned user = table.user != 0 ? table.user : info.owner != 0 ? info.owner : folder.owner;
  if (user == 0)
    return refuse(trouble, table.path,
                  folders_doing ? "its folder may be changed by others than root (" + why +
                                      "), so a run as root takes none of its records; chmod go-w the folder"
                                : "others than root may change it (" + why +
                                      "), so a run as root takes none of its records; chmod go-w it");
  Identity who;
  int rc = fs.identity_of(user, who);
  if (outcome_of(rc) == Outcome::kNoSuchUser)
    return refuse(trouble, table.path,
                  "it belongs to user " + std::to_string(user) + ", whom the user database does not know");
  if (rc == 0) rc = fs.become(who);
  if (rc < 0) return host_error(trouble, table.path, rc, FileOp::kOpen);
  const std::string name = fs.user_name(user);
  acting_as =
      "acting as " + (name.empty() ? "user " + std::to_string(user) : name + " (user " + std::to_string(user) + ")");
  acting_as += info.owner == user     ? ", the owner of " + table.path
               : folder.owner == user ? ", the owner of the folder of " + table.path
                                      : ", the owner of a folder on the way to " + table.path;
  return 0;
}

}  // namespace dos
