// Finds the host file a parsed DOS path names. The path is walked from its
// drive's folder one component at a time, on descriptors: every decision is
// taken on what a descriptor the walk holds says, never on a path name that
// someone could swap between the check and the use. Each component is
// matched to an existing entry without regard to case.
//
// A run as root writes into folders that other users own, so it follows a
// link only where that cannot lead it into someone else's files: from a
// folder of root's that nobody else may write, or from a folder of one user
// to a link and a target of that same user.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos_path.h"
#include "dos/folders.h"
#include "host/file_system.h"

namespace dos {

// Where a path leads: the folder that holds its last component, and that
// component's entry there.
struct Place {
  int error = 0;  // a run error; `trouble` says where and why
  Trouble trouble;
  Folder* folder = nullptr;
  std::string name;     // the entry: as found, or as written when missing
  bool exists = false;  // set by `find_entry`
  host::FileInfo info;  // the entry as it stands, when it exists
  std::string path;     // the host path, for messages
};

// Walks every component but the last from the path's drive folder (or the
// current one). `..` at the drive's folder stays there, as on DOS.
Place walk_to_folder(host::FileSystem& fs, const DosPath& dos, Folders& folders);

// Finds the last component in `place.folder` without regard to case, as
// `stat_at` sees it (a link as a link); fills `name`, `exists` and `info`.
void find_entry(host::FileSystem& fs, const DosPath& dos, Folders& folders, Place& place);

// The names a component is tried under, in order: at most two.
class Names {
 public:
  Names() = default;
  explicit Names(std::string name) { add(std::move(name)); }
  void add(std::string name) { names_[count_++] = std::move(name); }
  const std::string* begin() const { return names_.data(); }
  const std::string* end() const { return names_.data() + count_; }
  bool has(const std::string& name) const { return std::find(begin(), end(), name) != end(); }

 private:
  std::array<std::string, 2> names_;
  size_t count_ = 0;
};

// The names to try, in order, for a component in a folder whose entries
// are not listed: as written and in lower case.
Names name_guesses(const std::string& part, const Folders& folders);
// The names to try for a record's component in `folder`: `.` and `..` as
// they are, the entry a listing knows, else the guesses.
Names names_to_try(const std::string& part, const Folder& folder, const Folders& folders);

// Follows the link `place.name` in `place.folder` to the entry it stands
// for, when the rules of a root run allow it; `place` is then that entry.
// Returns 0 or the run error, with `place.trouble` set.
int follow_link(host::FileSystem& fs, Folders& folders, Place& place);

// Whether someone other than its owner may write the folder (group- or
// world-writable without the sticky bit, a group not the owner's own):
// links and files there are anybody's word. Empty when not, else why.
std::string others_may_write(host::FileSystem& fs, const host::FileInfo& folder);

// Resolves the whole path as `find_entry` does, links followed as the rules
// allow; nothing is opened for reading or writing.
Place resolve_host_path(host::FileSystem& fs, const DosPath& dos, Folders& folders);

// The host path with every component as written (its code page 437 letters
// in UTF-8, as host names have them), for a message about a path that could
// not be walked.
std::string literal_host_path(const DosPath& dos);

// The host file of a device name.
const char* device_host_path(Device device);

}  // namespace dos
