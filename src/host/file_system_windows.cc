// The file-system seam on Windows.
//
// Descriptors are small numbers into a table of handles; 0, 1 and 2 are the
// standard handles. A folder is held by a handle opened without
// FILE_SHARE_DELETE, which keeps anyone from renaming or removing it (or a
// folder above it) while the walk holds it; its full path is kept with it
// and a name in it is opened by that path joined with the name, under the
// \\?\ prefix so that the name is taken literally: no device names (COM1,
// AUX), no dropped dots, no length limit. FILE_FLAG_OPEN_REPARSE_POINT
// opens a symbolic link or junction as itself, which is refused like a link
// on POSIX.
//
// Windows has no file-system identities to switch: the run opens every file
// as the account it runs as, which is never "privileged" here.
//
// Byte-range locks on Windows keep other handles from reading and writing
// the range, and neither convert nor merge; the table keeps the locks each
// handle holds so that the seam's conversions and unlocks work as on POSIX.
//
// A process may open a file sharing it with no other writer (or with no
// one), which a POSIX open never meets. Such an open is no failure at once:
// the descriptor holds the file by its attributes until the open asked for
// can be had, and the lock that every stamp takes next waits for it within
// the run's wait, as for a lock held by another process.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/file_system.h"
#include "host/outcomes_windows.h"
#include "host/text_windows.h"

namespace host {
namespace {}  // namespace

Outcome outcome_for_windows_error(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Outcome::kNotFound;
    case ERROR_INVALID_DRIVE: return Outcome::kNoDevice;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return Outcome::kRefused;
    case ERROR_SHARING_VIOLATION: return Outcome::kOpenByOthers;
    case ERROR_LOCK_VIOLATION: return Outcome::kHeldByOthers;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Outcome::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_FILE_TOO_LARGE: return Outcome::kNoRoom;
    case ERROR_WRITE_PROTECT: return Outcome::kReadOnly;
    case ERROR_NOT_READY: return Outcome::kNoMedium;
    case ERROR_TOO_MANY_OPEN_FILES: return Outcome::kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return Outcome::kNoMemory;
    case ERROR_DIRECTORY: return Outcome::kNotAFolder;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME: return Outcome::kLink;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return Outcome::kBadName;
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED: return Outcome::kNoReader;
    case ERROR_INVALID_HANDLE: return Outcome::kBadHandle;
    case ERROR_SEM_TIMEOUT: return Outcome::kTookNoMore;
    default: return Outcome::kDeviceFailed;  // a bad sector, a device that failed
  }
}

namespace {

// The failed result of Windows error `error`, which it keeps for the words.
int windows_failure(DWORD error) {
  // Past what a result keeps (no Windows error a file call gives).
  if (error > 0x7fffff) error = ERROR_GEN_FAILURE;
  return failure(outcome_for_windows_error(error), int(error));
}

int last_failure() { return windows_failure(GetLastError()); }

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The full path of `path` under \\?\, where names are taken as they are.
std::optional<std::wstring> literal_path(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  DWORD got = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return std::nullopt;
  full.resize(got);
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.size() >= 2 && is_separator(full[0]) && is_separator(full[1])) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// How much of a \\?\ path names its drive or share: \\?\C:\ or
// \\?\UNC\SERVER\SHARE\.
size_t root_length(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    size_t server_end = path.find(L'\\', 8);
    size_t share_end = server_end == std::wstring::npos ? server_end : path.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? path.size() : share_end + 1;
  }
  return std::min<size_t>(path.size(), 7);
}

// The entry `name` of the folder at `folder` (a \\?\ path). `..` is the
// folder above, taken from the path: the folder is held, so its path still
// names it; above a drive's own folder, it stays there.
std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  if (name == L".") return folder;
  size_t root = root_length(folder);
  if (name == L"..") {
    size_t end = folder.find_last_of(L'\\', folder.size() > root ? folder.size() - 2 : 0);
    if (folder.size() <= root || end == std::wstring::npos || end < root) return folder.substr(0, root);
    return folder.substr(0, end);
  }
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

// Whether the drive of a \\?\ path is there; a share counts as one.
bool drive_exists(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0 || path.size() < 6 || path[5] != L':') return true;
  const wchar_t root[] = {path[4], L':', L'\\', L'\0'};
  return GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
}

// A name from a folder entry holds no separator and no stream name.
bool single_name(const std::wstring& name) { return name.find_first_of(L"\\/:") == std::wstring::npos; }

long long combined(DWORD high, DWORD low) { return (long long)((unsigned long long)high << 32 | low); }

OVERLAPPED at_offset(long long offset) {
  OVERLAPPED at{};
  at.Offset = DWORD((unsigned long long)offset & 0xffffffffu);
  at.OffsetHigh = DWORD((unsigned long long)offset >> 32);
  return at;
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION one{}, other{};
  return GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

bool is_link(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

int fill_info(HANDLE handle, FileInfo& info) {
  info = FileInfo{};
  DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    info.kind = type == FILE_TYPE_CHAR ? FileKind::kCharDevice : FileKind::kFifo;
    info.permissions = 0666;
    info.inode = (unsigned long long)(uintptr_t)handle;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION by{};
  if (!GetFileInformationByHandle(handle, &by)) return last_failure();
  FILE_STANDARD_INFO standard{};
  bool deleting =
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending;
  info.size = combined(by.nFileSizeHigh, by.nFileSizeLow);
  info.device = by.dwVolumeSerialNumber;
  info.inode = (unsigned long long)combined(by.nFileIndexHigh, by.nFileIndexLow);
  info.links = deleting ? 0 : unsigned(by.nNumberOfLinks);
  bool read_only = by.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  if (is_link(handle)) {
    info.kind = FileKind::kLink;
    info.permissions = 0777;
  } else if (by.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = FileKind::kDirectory;
    info.permissions = 0755;
  } else {
    info.permissions = read_only ? 0444 : 0644;
  }
  return 0;
}

struct HeldLock {
  ByteRange range;
  LockKind kind;
};

struct Slot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;  // a folder's \\?\ path; empty for anything else
  std::wstring file;  // a file's \\?\ path, to open it again
  bool append = false;
  std::vector<HeldLock> locks;
  // What an open asked for that another process's sharing refused; until
  // it is had, `handle` only reads the file's attributes.
  DWORD pending_access = 0;
  DWORD open_flags = 0;
};

// Length 0 runs to the end of the file, however far it grows.
unsigned long long lock_length(ByteRange range) {
  return range.length > 0 ? (unsigned long long)range.length : (1ULL << 63) - 1 - (unsigned long long)range.start;
}

bool try_lock(HANDLE handle, LockKind kind, ByteRange range) {
  OVERLAPPED at = at_offset(range.start);
  unsigned long long length = lock_length(range);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(handle, flags, 0, DWORD(length & 0xffffffffu), DWORD(length >> 32), &at);
}

void unlock(HANDLE handle, ByteRange range) {
  OVERLAPPED at = at_offset(range.start);
  unsigned long long length = lock_length(range);
  UnlockFileEx(handle, 0, DWORD(length & 0xffffffffu), DWORD(length >> 32), &at);
}

bool overlap(ByteRange a, ByteRange b) {
  unsigned long long a_end = (unsigned long long)a.start + lock_length(a);
  unsigned long long b_end = (unsigned long long)b.start + lock_length(b);
  return (unsigned long long)a.start < b_end && (unsigned long long)b.start < a_end;
}

// What the seam's open asks of CreateFileW.
struct OpenRequest {
  DWORD access = 0;
  DWORD disposition = OPEN_EXISTING;
  bool folder = false;     // only a folder will do
  bool path_only = false;  // to ask about, not to read or write
  bool append = false;
};

OpenRequest request_for(OpenMode mode) {
  OpenRequest request;
  request.folder = mode.use == Use::kFolder;
  request.path_only = mode.use == Use::kFolder || mode.use == Use::kLookUp;
  request.append = mode.append;
  switch (mode.use) {
    case Use::kFolder:
    case Use::kLookUp: request.access = FILE_READ_ATTRIBUTES | SYNCHRONIZE; break;
    case Use::kWrite: request.access = GENERIC_WRITE; break;
    case Use::kReadWrite: request.access = GENERIC_READ | GENERIC_WRITE; break;
    case Use::kRead: request.access = GENERIC_READ; break;
  }
  if (mode.create_new) request.disposition = CREATE_NEW;
  return request;
}

class WindowsFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode) override {
    std::optional<std::wstring> wide = wide_text(path);
    if (!wide) return failure(Outcome::kBadName);
    // Devices by their own names; folders by their full path, kept.
    bool device = *wide == L"NUL" || *wide == L"CONOUT$" || *wide == L"CONIN$";
    std::optional<std::wstring> full = device ? wide : literal_path(*wide);
    if (!full) return last_failure();
    int fd = open_path(*full, mode, false);
    // A process without a console has none to open, as a boot task has no
    // terminal.
    if (fd < 0 && *wide != L"NUL" && device) return failure(Outcome::kNoReader);
    // A drive letter with no drive behind it is a device that is not there,
    // as an unmapped drive is on DOS, not a missing folder.
    if (outcome_of(fd) == Outcome::kNotFound && !drive_exists(*full)) return failure(Outcome::kNoDevice);
    return fd;
  }

  // Links are never followed here, whatever the mode asks: there is no
  // owner to judge them by.
  int open_at(int dir, const std::string& name, OpenMode mode) override {
    std::wstring path;
    if (int rc = entry_path(dir, name, path); rc < 0)
      return outcome_of(rc) == Outcome::kNotFound && mode.create_new ? failure(Outcome::kBadName) : rc;
    return open_path(path, mode, true);
  }

  int stat_at(int dir, const std::string& name, FileInfo& info) override {
    std::wstring path;
    if (int rc = entry_path(dir, name, path); rc < 0) return rc;
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_failure();
    int rc = fill_info(handle, info);
    CloseHandle(handle);
    return rc;
  }

  int look_up_at(int dir, const std::string& name, FileInfo& info) override { return stat_at(dir, name, info); }

  // Links are refused, never followed: there is no owner to check them by.
  int read_link_at(int, const std::string&, std::string&) override { return failure(Outcome::kNotALink); }

  // A file still pending is asked through its attributes handle.
  int stat_fd(int fd, FileInfo& info) override {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return failure(Outcome::kBadHandle);
    return fill_info(handle, info);
  }

  long long pread(int fd, void* data, size_t size, long long offset) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int rc = ready(fd, handle); rc < 0) return rc;
    OVERLAPPED at = at_offset(offset);
    DWORD got = 0;
    if (!ReadFile(handle, data, chunk(size), &got, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : last_failure();
    return (long long)got;
  }

  long long pwrite(int fd, const void* data, size_t size, long long offset) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int rc = ready(fd, handle); rc < 0) return rc;
    OVERLAPPED at = at_offset(offset);
    DWORD put = 0;
    if (!WriteFile(handle, data, chunk(size), &put, &at)) return last_failure();
    return (long long)put;
  }

  long long read(int fd, void* data, size_t size) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int rc = ready(fd, handle); rc < 0) return rc;
    DWORD got = 0;
    if (!ReadFile(handle, data, chunk(size), &got, nullptr)) {
      // The writer of a pipe went away: the input has ended.
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
      return last_failure();
    }
    return (long long)got;
  }

  long long write(int fd, const void* data, size_t size) override {
    Slot* slot = slot_of(fd);
    if (!slot) return failure(Outcome::kBadHandle);
    if (int rc = settle(*slot, nullptr); rc < 0) return rc;
    DWORD put = 0;
    // Offsets of all ones write at the end of the file as it is then, as a
    // handle opened with FILE_APPEND_DATA alone does.
    OVERLAPPED at_end = at_offset(-1);
    if (!WriteFile(slot->handle, data, chunk(size), &put, slot->append ? &at_end : nullptr)) return last_failure();
    return (long long)put;
  }

  // The devices a log may name (the console and NUL) and pipes on Windows
  // take every byte at once; nothing waits.
  long long write_within(int fd, const void* data, size_t size, WaitLimit&) override {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
      long long n = write(fd, bytes + done, size - done);
      if (n < 0) return n;
      if (n == 0) return (long long)done;
      done += size_t(n);
    }
    return (long long)done;
  }

  long long position(int fd) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int rc = ready(fd, handle); rc < 0) return rc;
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) return last_failure();
    return at.QuadPart;
  }

  int set_append(int fd, bool on) override {
    Slot* slot = slot_of(fd);
    if (!slot) return failure(Outcome::kBadHandle);
    slot->append = on;
    return 0;
  }

  // Sets the end without moving the file pointer, as ftruncate does.
  int truncate(int fd, long long size) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int rc = ready(fd, handle); rc < 0) return rc;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ? 0 : last_failure();
  }

  int sync(int fd) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int rc = ready(fd, handle); rc < 0) return rc;
    if (GetFileType(handle) != FILE_TYPE_DISK) return 0;  // a device or pipe keeps nothing
    return FlushFileBuffers(handle) ? 0 : last_failure();
  }

  // A file another process holds open without sharing it is waited for
  // here, within the same wait as a lock another process holds.
  int lock(int fd, LockKind kind, ByteRange range, WaitLimit& limit) override {
    Slot* slot = slot_of(fd);
    if (!slot) return failure(Outcome::kBadHandle);
    long long deadline = -1;
    if (int rc = settle(*slot, &limit, &deadline); rc < 0) return rc;
    if (kind == LockKind::kUnlock) {
      release(*slot, range);
      return 0;
    }
    // What this handle holds there gives way to the new kind, as a POSIX
    // lock converts; it is taken back when the new one cannot be had.
    std::vector<HeldLock> had = held_over(*slot, range);
    release(*slot, range);
    int pause = 1;
    for (;;) {
      if (try_lock(slot->handle, kind, range)) {
        slot->locks.push_back({range, kind});
        return 0;
      }
      DWORD error = GetLastError();
      // A file system or device that keeps no locks.
      if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_HANDLE) return 0;
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
        return restore_locks(*slot, had, windows_failure(error));
      long long left = wait_left(deadline, limit);
      if (left <= 0) return restore_locks(*slot, had, failure(Outcome::kHeldByOthers));
      pause_ms(int(std::min<long long>(pause, left)));
      pause = std::min(pause * 2, 50);
    }
  }

  // Asked by taking the lock and giving it back at once; what this handle
  // holds there gives way meanwhile, as its own locks never conflict. A
  // file another process holds open, sharing it with no writer, is
  // kOpenByOthers: the stamp run's open for writing would wait for it.
  int lock_held(int fd, LockKind kind, ByteRange range) override {
    Slot* slot = slot_of(fd);
    if (!slot) return failure(Outcome::kBadHandle);
    if (int rc = settle(*slot, nullptr); rc < 0) return rc;
    if (shares_no_writer(*slot)) return failure(Outcome::kOpenByOthers);
    std::vector<HeldLock> had = held_over(*slot, range);
    release(*slot, range);
    int held = 0;
    if (try_lock(slot->handle, kind, range)) {
      unlock(slot->handle, range);
    } else {
      DWORD error = GetLastError();
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        held = 1;
      else if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED && error != ERROR_ACCESS_DENIED)
        held = windows_failure(error);
    }
    return restore_locks(*slot, had, held);
  }

  int close(int fd) override {
    Slot* slot = slot_of(fd);
    if (!slot) return failure(Outcome::kBadHandle);
    if (fd < kFirstOpened) return 0;  // the standard handles stay the process's
    for (const HeldLock& held : slot->locks) unlock(slot->handle, held.range);
    BOOL closed = CloseHandle(slot->handle);
    slots_[size_t(fd - kFirstOpened)].reset();
    return closed ? 0 : last_failure();
  }

  int unlink_at(int dir, const std::string& name) override {
    std::wstring path;
    if (int rc = entry_path(dir, name, path); rc < 0) return rc;
    return DeleteFileW(path.c_str()) ? 0 : last_failure();
  }

  // The account's rights are not read from the security descriptor: a file
  // marked read-only is the one case decided here, the open tells the rest.
  int can_write_at(int dir, const std::string& name) override {
    std::wstring path;
    if (int rc = entry_path(dir, name.empty() ? "." : name, path); rc < 0) return rc;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure();
    if (!name.empty() && (attributes & FILE_ATTRIBUTE_READONLY)) return failure(Outcome::kRefused);
    return 0;
  }

  int list_folder(int dir, std::vector<std::string>& names, FileInfo& listed, WaitLimit& time) override {
    names.clear();
    if (out_of_time(time)) return failure(Outcome::kOutOfTime);
    std::wstring folder;
    if (int rc = entry_path(dir, ".", folder); rc < 0) return rc;
    if (int rc = stat_at(dir, ".", listed); rc < 0) return rc;
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileExW(joined(folder, L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : last_failure();
    size_t bytes = 0;
    int bounded = 0;
    do {
      names.push_back(utf8_text(found.cFileName));
      bytes += names.back().size();
      if (names.size() > kMostListedNames || bytes > kMostListedBytes) bounded = failure(Outcome::kFolderTooLarge);
      // The clock is asked once per thousand names, as often as a POSIX
      // host asks it per block of entries.
      if (!bounded && names.size() % 1024 == 0 && out_of_time(time)) bounded = failure(Outcome::kOutOfTime);
    } while (!bounded && FindNextFileW(search, &found));
    DWORD error = GetLastError();
    FindClose(search);
    if (bounded) names.clear();
    if (bounded) return bounded;
    return error == ERROR_NO_MORE_FILES ? 0 : windows_failure(error);
  }

  int on_kernel_file_system(int) override { return 0; }

  // Wanted only by a run that may act as other users, which this is not.
  int current_path(std::string&) override { return failure(Outcome::kNotSupported); }

  // Windows has no lock a folder can hold and no file without a name: a new
  // log is made under its name, and it stays, empty or not, as a node may
  // have written to it.
  int lock_folder(int dir, WaitLimit&) override { return open_at(dir, ".", {Use::kFolder}); }
  int create_unnamed(int) override { return failure(Outcome::kNotSupported); }
  int give_name(int, int, const std::string&) override { return failure(Outcome::kNotSupported); }
  // Nothing here is a FIFO.
  long reader_of(unsigned long long, unsigned long long) override { return failure(Outcome::kNotSupported); }

  // Windows keeps no append-only or immutable flag on a file: its read-only
  // attribute is told by can_write_at.
  int file_flags(int, FileFlags& flags) override {
    flags = FileFlags{};
    return 0;
  }

  // The clusters the file holds against those its volume still has for
  // this account (quotas included).
  int space_for(int fd, long long end, bool new_file, Space& space) override {
    space = Space{};
    std::wstring volume;
    long long allocated = 0;
    if (fd == kCurrentFolder) {
      std::optional<std::wstring> here = literal_path(L".");
      if (!here) return 0;
      volume = *here;
    } else {
      Slot* slot = slot_of(fd);
      if (!slot) return failure(Outcome::kBadHandle);
      FileInfo info;
      if (fill_info(slot->handle, info) == 0) space.device = info.device;
      if (!new_file) {
        FILE_STANDARD_INFO standard{};
        if (!GetFileInformationByHandleEx(slot->handle, FileStandardInfo, &standard, sizeof standard))
          return last_failure();
        allocated = standard.AllocationSize.QuadPart;
      }
      volume.assign(MAX_PATH + 1, L'\0');
      DWORD got = GetFinalPathNameByHandleW(slot->handle, volume.data(), DWORD(volume.size()), FILE_NAME_NORMALIZED);
      if (got == 0 || got >= volume.size()) return 0;  // a device, or a path too long to ask with: cannot tell
      volume.resize(got);
    }
    std::wstring root(volume.size() + 1, L'\0');
    if (!GetVolumePathNameW(volume.c_str(), root.data(), DWORD(root.size()))) return 0;
    DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters) ||
        !GetDiskFreeSpaceExW(root.c_str(), &available, &total, nullptr))
      return 0;
    unsigned long long unit = (unsigned long long)sectors * bytes;
    if (unit == 0) return 0;
    unsigned long long wanted = ((unsigned long long)end + unit - 1) / unit * unit;
    space.blocks_needed = wanted > (unsigned long long)allocated
                              ? (long long)((wanted - (unsigned long long)allocated + unit - 1) / unit)
                              : 0;
    space.blocks_free = (long long)(available.QuadPart / unit);
    space.known = true;
    return 0;
  }

  bool privileged() override { return false; }
  int act_as(const Identity& who) override { return same(who) ? 0 : failure(Outcome::kNotPermitted); }
  int act_as_user(unsigned user) override { return user == own_identity().user ? 0 : failure(Outcome::kNotPermitted); }
  int identity_of(unsigned user, Identity& who) override {
    who = own_identity();
    return user == who.user ? 0 : failure(Outcome::kNoSuchUser);
  }
  Identity own_identity() override { return {}; }
  int drop_groups() override { return 0; }
  int become(const Identity& who) override { return same(who) ? 0 : failure(Outcome::kNotPermitted); }
  std::string user_name(unsigned) override { return ""; }
  bool group_is_users_own(const Identity&) override { return false; }

 private:
  static constexpr int kFirstOpened = 3;
  static constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  static constexpr DWORD kMostAtOnce = 1U << 30;

  static DWORD chunk(size_t size) { return DWORD(std::min<size_t>(size, kMostAtOnce)); }
  bool same(const Identity& who) { return who.user == own_identity().user && who.group == own_identity().group; }

  Slot* slot_of(int fd) {
    if (fd >= 0 && fd < kFirstOpened) {
      standard_[size_t(fd)].handle = GetStdHandle(fd == 0   ? STD_INPUT_HANDLE
                                                  : fd == 1 ? STD_OUTPUT_HANDLE
                                                            : STD_ERROR_HANDLE);
      return standard_[size_t(fd)].handle ? &standard_[size_t(fd)] : nullptr;
    }
    size_t index = size_t(fd - kFirstOpened);
    if (fd < kFirstOpened || index >= slots_.size() || !slots_[index]) return nullptr;
    return &*slots_[index];
  }

  HANDLE handle_of(int fd) {
    Slot* slot = slot_of(fd);
    return slot ? slot->handle : INVALID_HANDLE_VALUE;
  }

  // The handle of `fd` for reading and writing, a pending open tried once
  // more; 0 or the failed result.
  int ready(int fd, HANDLE& handle) {
    Slot* slot = slot_of(fd);
    if (!slot) return failure(Outcome::kBadHandle);
    if (int rc = settle(*slot, nullptr); rc < 0) return rc;
    handle = slot->handle;
    return 0;
  }

  // Opens a pending file as it was asked for, waiting within `limit` (not
  // at all without one) while another process still shares it with no
  // such use; 0 or the failed result. The file opened must be the one the
  // attributes handle holds, not one put in its place meanwhile.
  static int settle(Slot& slot, WaitLimit* limit, long long* deadline = nullptr) {
    long long no_deadline = -1;
    if (!deadline) deadline = &no_deadline;
    int pause = 1;
    while (slot.pending_access) {
      HANDLE handle = CreateFileW(slot.file.c_str(), slot.pending_access, kShareAll, nullptr, OPEN_EXISTING,
                                  slot.open_flags, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        bool same = same_file(handle, slot.handle);
        CloseHandle(same ? slot.handle : handle);
        if (!same) return failure(Outcome::kOpenByOthers);
        slot.handle = handle;
        slot.pending_access = 0;
        return 0;
      }
      DWORD error = GetLastError();
      if (error != ERROR_SHARING_VIOLATION) return windows_failure(error);
      long long left = limit ? wait_left(*deadline, *limit) : 0;
      if (left <= 0) return failure(Outcome::kOpenByOthers);
      pause_ms(int(std::min<long long>(pause, left)));
      pause = std::min(pause * 2, 50);
    }
    return 0;
  }

  // Whether another process has the file open and lets nobody else write
  // it: a writer's open is refused for sharing. This handle's own opens
  // share everything.
  static bool shares_no_writer(const Slot& slot) {
    if (slot.file.empty()) return false;
    HANDLE writer =
        CreateFileW(slot.file.c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, slot.open_flags, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
      CloseHandle(writer);
      return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }

  // The \\?\ path of entry `name` of folder `dir`: 0, or kBadName for a
  // name that is no single entry. A name that is no UTF-8 (a record's code
  // page 437 bytes, tried as written) names nothing here, as every Windows
  // name is Unicode: kNotFound, so that the walk goes on to the folder's
  // listing, which finds the entry those letters spell.
  int entry_path(int dir, const std::string& name, std::wstring& path) {
    std::optional<std::wstring> wide = wide_text(name);
    if (!wide) return failure(Outcome::kNotFound);
    if (wide->empty() || !single_name(*wide)) return failure(Outcome::kBadName);
    if (dir == kCurrentFolder) {
      std::optional<std::wstring> here = literal_path(L".");
      if (!here) return last_failure();
      path = joined(*here, *wide);
      return 0;
    }
    Slot* slot = slot_of(dir);
    if (!slot || slot->path.empty()) return failure(Outcome::kBadHandle);
    path = joined(slot->path, *wide);
    return 0;
  }

  int open_path(const std::wstring& path, OpenMode mode, bool no_links) {
    OpenRequest request = request_for(mode);
    DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS | (no_links ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // A folder is held so that it cannot be renamed or removed.
    DWORD share = request.folder ? FILE_SHARE_READ | FILE_SHARE_WRITE : kShareAll;
    HANDLE handle = CreateFileW(path.c_str(), request.access, share, nullptr, request.disposition, attributes, nullptr);
    DWORD pending = 0;
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION && !request.folder &&
        !request.path_only && request.disposition == OPEN_EXISTING) {
      // Another process has the file open and shares it with no such use:
      // it is held by its attributes, which every sharing allows, and
      // opened as asked once the holder lets go (see `settle`), as a lock
      // another process holds is waited for.
      handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                           attributes, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return failure(Outcome::kOpenByOthers);
      pending = request.access;
    }
    if (handle == INVALID_HANDLE_VALUE) return last_failure();
    FileInfo info;
    int refused = fill_info(handle, info);
    if (!refused && no_links && info.is_link())
      refused = request.folder ? failure(Outcome::kNotAFolder) : failure(Outcome::kLink);
    if (!refused && request.folder && !info.is_folder()) refused = failure(Outcome::kNotAFolder);
    if (!refused && info.is_folder() && !request.path_only && (request.access & GENERIC_WRITE))
      refused = failure(Outcome::kIsAFolder);
    if (refused) {
      CloseHandle(handle);
      return refused;
    }
    Slot slot;
    slot.handle = handle;
    slot.append = request.append;
    if (info.is_folder()) slot.path = path;
    if (info.is_regular()) slot.file = path;
    slot.pending_access = pending;
    slot.open_flags = attributes;
    return keep(std::move(slot));
  }

  int keep(Slot slot) {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (!slots_[i]) {
        slots_[i] = std::move(slot);
        return int(i) + kFirstOpened;
      }
    slots_.push_back(std::move(slot));
    return int(slots_.size() - 1) + kFirstOpened;
  }

  static std::vector<HeldLock> held_over(const Slot& slot, ByteRange range) {
    std::vector<HeldLock> held;
    for (const HeldLock& lock : slot.locks)
      if (overlap(lock.range, range)) held.push_back(lock);
    return held;
  }

  static void release(Slot& slot, ByteRange range) {
    auto gone = std::remove_if(slot.locks.begin(), slot.locks.end(), [&](const HeldLock& held) {
      if (!overlap(held.range, range)) return false;
      unlock(slot.handle, held.range);
      return true;
    });
    slot.locks.erase(gone, slot.locks.end());
  }

  static int restore_locks(Slot& slot, const std::vector<HeldLock>& had, int rc) {
    for (const HeldLock& held : had)
      if (try_lock(slot.handle, held.kind, held.range)) slot.locks.push_back(held);
    return rc;
  }

  Slot standard_[kFirstOpened];
  std::vector<std::optional<Slot>> slots_;
};

}  // namespace

FileSystem& system_file_system() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace host
