// Finds the host file a parsed DOS path names. The path is walked from its
// drive's folder one component at a time, on descriptors, and each component
// is matched to an existing entry without regard to case: the name as
// written, in lower case, then the folder's listing.
//
// A run as root does in a user's folders only what that user could: from
// the first entry on the path that belongs to a user other than root,
// everything after it is looked up and opened with that user's credentials
// (their primary group and their supplementary groups, from the user
// database), and links past that point are followed by the kernel under that
// identity, so that permissions and the kernel's own link protections
// decide. The identity only goes down. Before that point a link in a folder
// only root may write is root's word and is followed by the walk itself.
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
  unsigned user = 0;    // whose credentials open it (0: the run's own)
};

// The reason given for an entry that changed between two looks at it.
inline constexpr char kChanged[] = "changed while it was looked up";

// Whether every step inside `folder` is the kernel's to judge, links
// followed: the run is not root's, or the path to it met a user's entry.
inline bool kernel_follows(const Folders& folders, const Folder& folder) {
  return folder.user != 0 || !folders.privileged();
}

// Acts as user `user` (0: the run itself), with the groups the user
// database gives them. Returns 0 or the run error, with `trouble` set.
// Inline, as a record's walk asks it at two steps and nearly always of the
// user the run acts as already; the failure's words are made apart.
int act_for_failed(unsigned user, const std::string& path, int rc, Trouble& trouble);
inline int act_for(host::FileSystem& fs, const Folders& folders, unsigned user, const std::string& path,
                   Trouble& trouble) {
  if (!folders.privileged()) return 0;
  int rc = fs.act_as_user(user);
  return rc == 0 ? 0 : act_for_failed(user, path, rc, trouble);
}

// Walks every component but the last from the path's drive folder (or the
// current one). `..` at the drive's folder stays there, as on DOS. The
// entry is left unnamed: `find_entry` names it, as found or as written.
Place walk_to_folder(host::FileSystem& fs, const DosPath& dos, Folders& folders);

// Finds the last component in `place.folder` without regard to case; fills
// `name`, `exists` and `info` (past a user's entry: what a link leads to).
void find_entry(host::FileSystem& fs, const DosPath& dos, Folders& folders, Place& place);

// The names a component is tried under, in order: at most two.
class Names {
 public:
  Names() = default;
  explicit Names(std::string name) { add(std::move(name)); }
  void add(std::string&& name) { names_[count_++] = std::move(name); }
  void add(const std::string& name) { names_[count_++] = name; }
  const std::string* begin() const { return names_.data(); }
  const std::string* end() const { return names_.data() + count_; }
  bool has(const std::string& name) const { return std::find(begin(), end(), name) != end(); }

 private:
  std::array<std::string, 2> names_;
  size_t count_ = 0;
};

// Takes the entry `place.name` of `place.folder` as the walk's rules see it
// (as it stands in a folder of root's, as the kernel follows it past a
// user's entry): fills `exists`, `info` and `path`. Returns 0 or the run
// error.
int stat_entry(host::FileSystem& fs, Folders& folders, Place& place);

// Makes the entry `place` found what an open of it reaches, and sets whose
// credentials open it: a link of root's is followed as the rules allow, a
// user's entry is taken as that user, a link past one as the kernel
// follows it. Returns 0 or the run error, with `place.trouble` set.
int settle_entry(host::FileSystem& fs, Folders& folders, Place& place);

// Whether someone other than its owner may write the folder (group- or
// world-writable without the sticky bit, a group not the owner's own):
// links and files there are anybody's word. Empty when not, else why.
std::string others_may_write(host::FileSystem& fs, const host::FileInfo& folder);
// Who other than its owner may write it, the sticky bit aside (group- or
// world-writable, a group not the owner's own). Empty when nobody.
std::string who_else_may_write(host::FileSystem& fs, const host::FileInfo& info);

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
