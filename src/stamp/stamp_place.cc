/*
 * Decides, ahead of the write, where a stamp would go in a log and what rules it out. A record
 * becomes a plan first; the log's size and tail then give the stamp's place, which the flag and
 * room checks both need. Each check returns 0 or a run error with its reason in words. The caller
 * carries the folders and claims from log to log.
 */
#include "stamp/stamp_place.h"

#include <algorithm>
#include <string>

#include "host/run_error.h"
#include "stamp/caller_log.h"

namespace stamp {

namespace {

// Why a record names no file the host could open, with the fix where there
// is one; empty when the record is no cause.
std::string record_trouble(const dos::DosPath& dos, const dos::DriveMap& drives) {
  switch (dos.error) {
    case host::kBadFileNameOrNumber: return "the record is empty";
    case host::kBadFileName: return "no name DOS allows (an illegal character, a misplaced colon or a wildcard)";
    case host::kDeviceUnavailable: {
      std::string why = std::string("drive ") + dos.drive + ": is not mapped";
      if (std::string setting = drives.why_unmapped(dos.drive); !setting.empty())
        return why + " (TOLVARIN_DRIVES: " + setting + ")";
      return why + "; map it in TOLVARIN_DRIVES as " + dos.drive + "=FOLDER";
    }
    default: return "";
  }
}

}  // namespace

dos::LogPlan plan_record(host::FileSystem& fs, const dos::DriveMap& drives, dos::Folders& folders,
                         std::string_view record, const SetupFileId& table, dos::DosPath& dos) {
  dos::parse_dos_path(record, drives, dos);
  dos::LogPlan plan = dos::plan_log(fs, dos, folders);
  const host::FileInfo& found = plan.place.info;
  if (dos.error) {
    plan.place.trouble = {"", 0, record_trouble(dos, drives)};
  } else if (plan.place.error == 0 && plan.action == dos::LogAction::kAppend && found.inode == table.inode &&
             found.device == table.device) {
    // Device and inode are compared instead of names, so a hard link to the setup file is refused
    // as well.
    plan.place.error = host::kPathFileAccessError;
    plan.place.trouble = {plan.path(), 0, "the setup file itself, not a log"};
  }
  return plan;
}

StampPlace place_stamp(long long size, long long tail_start, std::string_view tail) {
  StampPlace place;
  size_t mark = append_offset_in_tail(tail);
  place.over_mark = mark < tail.size();
  // With size 1000, a tail from 488 and the mark at offset 511 in it, the stamp starts at 999 and
  // ends at 1127. An empty tail can hold no mark, so the stamp starts at `size`.
  place.at = place.over_mark ? tail_start + long(mark) : size;
  // Writing over a mark does not shorten the log: when more than 128 bytes lie from the mark on,
  // the old size stands.
  place.end = std::max(size, place.at + kStampSize);
  return place;
}

int flags_allow(host::FileSystem& fs, int fd, const StampPlace& place, std::string& why) {
  host::FileFlags flags;
  if (fs.file_flags(fd, flags) < 0) return 0;
  if (flags.immutable) {
    why = "an immutable file (chattr +i): nothing may be written to it";
    return host::kPathFileAccessError;
  }
  if (flags.append_only && place.over_mark) {
    why =
        "an append-only file (chattr +a) that ends in an end-of-file mark: the stamp would go over the mark at byte " +
        std::to_string(place.at) + ", and such a file takes bytes only at its end";
    return host::kPathFileAccessError;
  }
  return 0;
}

int room_for(host::FileSystem& fs, int fd, const StampPlace& place, bool new_log, Claims& claims, std::string& why) {
  host::Space space;
  if (fs.space_for(fd, place.end, new_log, space) < 0) return 0;
  // Tested before `known`, so the limit refuses a stamp even where the free space cannot be told.
  if (space.past_size_limit) {
    why = "the stamp would make the log " + std::to_string(place.end) + " bytes long, past the run's file size limit";
    return host::kDiskFull;
  }
  if (!space.known) return 0;
  long long& inodes = claims.inodes[space.device];
  // A negative inodes_free skips this test. With 3 free and 3 claimed, none is left and the log is
  // refused.
  if (new_log && space.inodes_free >= 0 && space.inodes_free - inodes < 1) {
    why = "no room for a new log: its file system has no inode left for this run";
    return host::kDiskFull;
  }
  long long& blocks = claims.blocks[space.device];
  long long left = std::max(0LL, space.blocks_free - blocks);
  if (space.blocks_needed > left) {
    why = "no room for the stamp: it takes " + std::to_string(space.blocks_needed) +
          (space.blocks_needed == 1 ? " more block" : " more blocks") + " of its file system, which has " +
          std::to_string(left) + " left for this run";
    return host::kDiskFull;
  }
  // Claims grow only once every test has passed, so a refused stamp takes no room from later ones.
  if (new_log) ++inodes;
  blocks += space.blocks_needed;
  return 0;
}

}  // namespace stamp
