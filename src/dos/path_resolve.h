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

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dos/dos_path.h"
#include "host/file_system.h"

namespace dos {

// Where a lookup or an open failed and why, for a message that names it.
struct Trouble {
  std::string path;    // empty when the failure is no host's
  int error = 0;       // errno, or 0 when `reason` says it
  std::string reason;  // the program's own words
};

// A folder's entries, indexed so that finding a name in any case costs the
// same however many entries there are.
class Listing {
 public:
  explicit Listing(const std::vector<std::string>& names);
  // The entry a record's component names: the same bytes, else the smallest
  // entry equal without regard to case (as ASCII bytes, or as UTF-8 against
  // the component's code page 437 characters); empty when none.
  std::string match(const std::string& part) const;
  bool has(const std::string& name) const { return exact_.count(name) != 0; }
  void add(const std::string& name);

 private:
  std::unordered_set<std::string> exact_;
  std::unordered_map<std::string, std::string> folded_;  // a folded key: the smallest entry with it
};

// A folder the walk reached, held open as long as the task runs.
struct Folder {
  int fd = host::kCurrentFolder;
  std::string path;    // the host path it was reached by, for messages; "" for the current folder
  bool owned = false;  // the descriptor is this folder's to close
  int stat_error = 1;  // 1: not asked yet; else 0 or minus errno
  host::FileInfo info;
  std::shared_ptr<Listing> listing;  // shared by every spelling that reached the folder
  int misses = 0;                    // names not found as written
};

// The host path of entry `name` in `folder`, for messages.
std::string path_in(const Folder& folder, const std::string& name);

// What one task has learned of the host folders it met, so that each is
// opened, asked and listed once.
class Folders {
 public:
  Folders() = default;
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;
  ~Folders();

  // The folder's owner, group and mode, asked on first use: 0 or minus errno.
  int info(host::FileSystem& fs, Folder& folder, const host::FileInfo** found);
  // Its entries, listed on first use.
  int listing(host::FileSystem& fs, Folder& folder, const Listing** names);
  // Enters a file just created, so a later name in another case finds it.
  static void note_created(Folder& folder, const std::string& name);

  // The folder kept under `key`, or nullptr; `add` keeps a new one, `alias`
  // files a kept one under one more key.
  Folder* find(const std::string& key);
  Folder& add(const std::string& key, Folder folder);
  void alias(const std::string& key, Folder& folder);
  // A walk starts here: folders kept from before stay valid during it.
  void start_walk(host::FileSystem& fs);

  // Names in this tree are written in lower case: once the lower case has
  // found an entry that the name as written did not, it is tried first.
  bool lower_case_first = false;
  // Whether the file system of a device is the kernel's: 0, 1, or unknown.
  std::map<unsigned long long, int> kernel_devices;

 private:
  using Key = std::pair<unsigned long long, unsigned long long>;  // device, inode
  host::FileSystem* fs_ = nullptr;
  std::map<Key, std::shared_ptr<Listing>> listings_;
  std::vector<std::unique_ptr<Folder>> owned_;
  std::unordered_map<std::string, Folder*> by_key_;
};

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

// The names to try, in order, for a component in a folder whose entries
// are not listed: as written and in lower case.
std::vector<std::string> name_guesses(const std::string& part, const Folders& folders);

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

// A record's component as a UTF-8 host name: its code page 437 bytes as the
// characters they stand for.
std::string utf8_name(std::string_view part);

// The host file of a device name.
const char* device_host_path(Device device);

}  // namespace dos
