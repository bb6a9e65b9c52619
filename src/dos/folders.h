// What a task learns of the host folders it meets, so that each is opened,
// asked and listed once: the folders held open, their owners, and their
// listings indexed for finding a name in any case.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "host/outcome.h"

namespace dos {

struct DosPath;

// Where a lookup or an open failed and why, for a message that names it.
struct Trouble {
  std::string path;    // empty when the failure is no host's
  int failure = 0;     // the failed result, or 0 when `reason` says it
  std::string reason;  // the program's own words

  // Why, in words: the host's reason or the program's own.
  std::string words() const;
};

// A folder's entries, indexed so that finding a name in any case costs the
// same however many entries there are. Each entry is held once; the index
// holds only the hashes of its keys, so a folder of many names costs little
// more than the names themselves.
class Listing {
 public:
  explicit Listing(std::vector<std::string> names);
  // The entry a record's component names: the same bytes, else the smallest
  // entry equal without regard to case (as ASCII bytes, or as UTF-8 against
  // the component's code page 437 characters); empty when none.
  std::string match(const std::string& part) const;
  bool has(const std::string& name) const;
  void add(const std::string& name);

 private:
  void index(uint32_t entry);
  std::vector<std::string> names_;
  // The hash of a key (the name as it is, its ASCII letters folded, its
  // UTF-8 characters folded): the entry it was made from.
  std::unordered_multimap<size_t, uint32_t> keys_;
};

// A folder the walk reached, held open as long as the task runs.
struct Folder {
  int fd = host::kCurrentFolder;
  std::string path;    // the host path it was reached by, for messages; "" for the current folder
  bool owned = false;  // the descriptor is this folder's to close
  // kNotAskedYet, or what asking gave: 0 or the failed result.
  static constexpr int kNotAskedYet = 1;
  int stat_error = kNotAskedYet;
  host::FileInfo info;
  std::shared_ptr<Listing> listing;  // shared by every spelling that reached the folder
  int misses = 0;                    // names not found as written
  // Asked already, as its mode and owner stand: only its owner may change
  // its entries, so a run as root may write a log there.
  bool owners_only = false;
  // Whose credentials every step inside it takes: the first user other
  // than root that the path to it met; 0 while it met only root's entries.
  unsigned user = 0;
};

// A walk that opened more folders than Folders::kMostKept, and why, in the
// words of the line that names it.
inline constexpr int kWalkTooLong = host::failure(host::Outcome::kTooManyFolders);
inline constexpr const char* kWalkTooLongWords =
    "the path leads through more than 256 folders (links within links); refused";

// The host path of entry `name` in `folder`, for messages.
std::string path_in(const Folder& folder, const std::string& name);

// What one task has learned of the host folders it met, so that each is
// opened, asked and listed once.
class Folders {
 public:
  // Listings count against the run's deadline in `time` (none given: a
  // deadline of this task's own).
  explicit Folders(host::WaitLimit* time = nullptr) : time_(time ? time : &own_time_) {}
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;
  ~Folders();

  // The folder's owner, group and mode, asked on first use: 0 or the failure.
  int info(host::FileSystem& fs, Folder& folder, const host::FileInfo** found);
  // Its entries, listed on first use; within the listing's bounds and the
  // deadline (outcomes kFolderTooLarge, kOutOfTime), and not at all in a
  // walk that has gone past its folders (kWalkTooLong).
  int listing(host::FileSystem& fs, Folder& folder, const Listing** names);
  // Its entries as they are now, listed again, so that a name another
  // process made since the first listing is found.
  int list_again(host::FileSystem& fs, Folder& folder, const Listing** names);
  // The run's deadline, which the task's waits count against too.
  host::WaitLimit& time() const { return *time_; }
  // Enters a file just created, so a later name in another case finds it.
  static void note_created(Folder& folder, const std::string& name);

  // The folder kept under `key`, or nullptr; `add` keeps a new one, `alias`
  // files a kept one under one more key.
  Folder* find(const std::string& key);
  Folder& add(const std::string& key, Folder folder);
  // Keeps a folder that is found by no key (a drive's start).
  Folder& keep(Folder folder);
  void alias(const std::string& key, Folder& folder);
  // A walk starts here: folders kept from before stay valid during it.
  void start_walk(host::FileSystem& fs);
  // Whether the run is root's, as the host said when this walk started:
  // asked once a walk, as every step of it asks, and it changes only when
  // the run becomes another user for good, before any record's walk.
  bool privileged() const { return privileged_; }
  // The folder the last walk that reached its folder led to, when `dos`
  // names the same folder components from the same drive; else nullptr.
  // Records in one folder walk it once: a walk over kept folders would
  // find each of them again.
  Folder* same_walk(const DosPath& dos) const;
  void note_walk(const DosPath& dos, Folder& folder);
  // Whether this walk has opened more folders than one walk may: links
  // within links would make every later walk open and list them anew.
  bool walk_too_long() const { return opened_in_walk_ > kMostKept; }
  // The most folders kept at once, and the most one walk may open.
  static constexpr size_t kMostKept = 256;
  // Where the walks of a drive's paths start (0: the current folder), once
  // it is kept.
  Folder*& start_of(char drive) { return starts_[drive >= 'A' && drive <= 'Z' ? drive - 'A' + 1 : 0]; }

  // Names in this tree are written in lower case: once the lower case has
  // found an entry that the name as written did not, it is tried first.
  bool lower_case_first = false;
  // Whether the file system of a device is the kernel's: 0, 1, or unknown.
  std::map<unsigned long long, int> kernel_devices;

 private:
  using Key = std::pair<unsigned long long, unsigned long long>;  // device, inode
  host::FileSystem* fs_ = nullptr;
  host::WaitLimit own_time_;
  host::WaitLimit* time_;
  size_t opened_in_walk_ = 0;
  bool privileged_ = false;
  std::map<Key, std::shared_ptr<Listing>> listings_;
  std::vector<std::unique_ptr<Folder>> owned_;
  std::array<Folder*, 27> starts_{};
  std::unordered_map<std::string, Folder*> by_key_;
  // The last walk's drive, root and folder components, and its folder.
  struct LastWalk {
    char drive = 0;
    std::string root;
    std::vector<std::string> parts;
    Folder* folder = nullptr;
  };
  LastWalk last_walk_;
};

// A record's component as a UTF-8 host name: its code page 437 bytes as the
// characters they stand for.
std::string utf8_name(std::string_view part);
bool has_high_bytes(std::string_view text);

}  // namespace dos
