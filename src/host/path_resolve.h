// Finds the host file a parsed DOS path names, matching each component to an
// existing directory entry without regard to case.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/dos_path.h"
#include "host/file_system.h"

namespace host {

// Where a lookup or an open failed and the host's own reason, for a
// message that names it.
struct Trouble {
  std::string path;  // empty when the failure is no host's
  int error = 0;     // errno
};

struct HostPath {
  int error = 0;        // a run error
  std::string path;     // the host path to open
  bool exists = false;  // whether the last component was found
  std::string dir;      // the folder it lies in, as listed
  std::string name;     // its entry there
  Trouble trouble;      // with `error`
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

// What one task has learned of the host folders it met, so that each is
// asked once: their owners, and the listings made for case-blind matching.
// A listing belongs to the folder itself, not to how a path spells it, so a
// file created through one spelling is found through every other.
class Folders {
 public:
  // The folder `path` reaches. Returns 0 or minus errno; a folder that is
  // not there is remembered as such.
  int info(FileSystem& fs, const std::string& path, const FileInfo** found);
  // Its entries, listed on first use.
  int listing(FileSystem& fs, const std::string& path, const Listing** names);
  // The entries when they were listed already, else nullptr; no host call.
  const Listing* kept_listing(const std::string& path) const;
  // Enters a file just created, so a later name in another case finds it.
  void note_created(const std::string& dir, const std::string& name);
  // Counts a name not found as written in the folder `path`; returns how
  // many were so far.
  int note_miss(const std::string& path) { return ++misses_[path]; }

 private:
  using Key = std::pair<unsigned long long, unsigned long long>;  // device, inode
  struct Known {
    int error = 0;  // minus errno of the stat
    FileInfo info;
  };
  std::map<std::string, Known> by_path_;
  std::map<Key, Listing> listings_;
  std::map<std::string, int> misses_;
};

// The host path with every component as written; opening it costs no
// directory listing and finds the file whenever the case already agrees.
std::string literal_host_path(const DosPath& dos);

// The same with the letters A to Z of every component in lower case, as
// Linux names are most often written; the drive's folder stays as it is.
std::string lower_case_host_path(const DosPath& dos);

// The folder a host path's last component lies in.
std::string folder_of(const std::string& host_path);

// Resolves the components one by one: an exact match wins, else an entry
// equal without regard to case. A missing directory gives run error 76; a
// missing last component keeps the name as written, to be created.
HostPath resolve_host_path(FileSystem& fs, const DosPath& dos, Folders& folders);

// A record's component as a UTF-8 host name: its code page 437 bytes as the
// characters they stand for.
std::string utf8_name(std::string_view part);

// The host file of a device name.
const char* device_host_path(Device device);

}  // namespace host
