// Where a stamp goes in a log, and what the host can tell stands in its way
// before a byte is written. The stamp run and the dry run decide with the
// same functions, so that what `--check` says is what the run meets.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "dos/dos_open.h"
#include "dos/drives.h"
#include "host/file_system.h"

namespace stamp {

// The setup file the records come from, which no record may take as its
// log: every later run would read the stamp as records.
struct SetupFileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// The stamp of the record whose path is `record`, decided once for the
// stamp run and the dry run from the one walk and the one set of checks:
// what would be done where, or the run error and reason that stand in the
// way (`place.error`, `place.trouble`). The stamp run carries it out, the
// dry run tells it. The record is parsed into `dos`, its drives mapped by
// `drives`; `folders` keeps what was learned for the next record.
dos::LogPlan plan_record(host::FileSystem& fs, const dos::DriveMap& drives, dos::Folders& folders,
                         std::string_view record, const SetupFileId& table, dos::DosPath& dos);

inline constexpr int kStampSize = 128;  // two lines of 62 characters, each with CR LF

struct StampPlace {
  bool over_mark = false;  // written over the end-of-file mark at `at`; else appended
  long long at = 0;        // the byte the stamp starts at
  long long end = 0;       // the log's size once the stamp is in
};

// The place in a log of `size` bytes whose last bytes, from `tail_start`,
// are `tail` (none read: the stamp is appended).
StampPlace place_stamp(long long size, long long tail_start, std::string_view tail);

// Whether the inode's flags of the log open as `fd` let a stamp go to
// `place`: an append-only log takes one only at its end, an immutable log
// none. Returns 0, or the run error with `why` in words. Flags that cannot
// be read refuse nothing: the write then says what it meets.
int flags_allow(host::FileSystem& fs, int fd, const StampPlace& place, std::string& why);

// What the stamps judged before would take of each file system (by its
// device), so that two logs are not both promised its last block.
struct Claims {
  std::map<unsigned long long, long long> blocks;
  std::map<unsigned long long, long long> inodes;
};

// Whether the file system has the room a stamp at `place` needs, besides
// what `claims` holds for earlier stamps (to which it is added): `fd` is the
// log, or with `new_log` the folder it would be made in. Returns 0, or the
// run error a write that came up short ends with (61), with `why`. What the
// host cannot tell refuses nothing.
int room_for(host::FileSystem& fs, int fd, const StampPlace& place, bool new_log, Claims& claims, std::string& why);

}  // namespace stamp
