// What a call of the host's seams came to, in the program's own words, and
// the one place where those outcomes become run errors.
//
// A call returns zero or more when it did what was asked, and a negative
// result when it did not: the result carries the outcome (the small set of
// cases its callers tell apart, whatever the host) and, beside it, the
// host's own error (an errno, a Windows error), kept only for the words of
// the reason. No layer above the host looks at the host's error.
#pragma once

#include <cstddef>
#include <string>

namespace host {

enum class Outcome : unsigned char {
  kDone = 0,
  kNotFound,        // no such name
  kNotAFolder,      // a file stands where the path needs a folder
  kIsAFolder,       // a folder stands where a file is needed
  kLink,            // a link where none is followed, or too many links
  kNotALink,        // the entry whose link was asked for is no link
  kRefused,         // the permissions refuse it to the one who asked
  kNotPermitted,    // refused to anyone asking so (a file's flags, a right the run lacks)
  kExists,          // the name is taken
  kHeldByOthers,    // a lock someone kept past the wait
  kOpenByOthers,    // a file another process keeps busy (a program it runs, a sharing mode)
  kNoRoom,          // no room left: the disk, the quota, the file size limit
  kReadOnly,        // a read-only file system
  kNoReader,        // nobody at the other end: a pipe without a reader, a device that is gone
  kNoDevice,        // no such device or drive
  kTookNoMore,      // a device or pipe took no more within the wait
  kOutOfTime,       // the run's time limit ran out
  kFolderTooLarge,  // a folder past the bounds a listing takes in
  kNotSupported,    // the host or the file system cannot do it
  kNoSuchUser,      // the user database has no such user
  kBadName,         // a name the host does not take: too long, or not one at all
  kTooManyFiles,    // no descriptor left
  kNoMemory,        // the host has no memory left
  kBadHandle,       // not an open file, or not open for this
  kDeviceFailed,    // an I/O error: a bad sector, a device that failed
  kNoMedium,        // no disk in the drive
  kWrongMedium,     // a disk of the wrong kind
  kInterrupted,     // a signal came first; nothing was done
  kTooManyFolders,  // a walk through more folders than it keeps (links within links)
  kFailed,          // anything else the host says no to
};

// A failed result: `outcome`, with the host's own error `host_error` kept
// for the reason's words (0: none; the outcome's own words are used).
constexpr int failure(Outcome outcome, int host_error = 0) { return -(int(outcome) | (host_error << 8)); }
// The outcome of result `result`: kDone for zero or more.
constexpr Outcome outcome_of(long long result) { return result >= 0 ? Outcome::kDone : Outcome((-result) & 0xff); }
// The host's own error a failed result keeps; 0 when none.
constexpr int host_error_of(long long result) { return result >= 0 ? 0 : int((-result) >> 8); }

// What the program was doing when the host said no; a few outcomes mean
// different things for different operations.
enum class FileOp { kOpen, kCreate, kRead, kWrite, kClose, kRemove, kListDir };

// The run error of an outcome met during `op`.
int run_error_for(Outcome outcome, FileOp op);
// The same for a failed result.
inline int run_error_of(long long result, FileOp op) { return run_error_for(outcome_of(result), op); }

// How a write that was asked for `asked` bytes and returned `written` went:
// 0 when every byte was written, else the failed result; fewer bytes than
// asked is kNoRoom, the disk that filled (or the file that reached its size
// limit).
long long write_shortfall(long long written, size_t asked);

// The words a line gives for some outcomes, whatever the host.
inline constexpr const char* kHeldByOthersWords = "another process holds it locked";
inline constexpr const char* kFolderTooLargeWords =
    "more than 65536 names (or 8 MiB of them) to look through for a name in another case";
inline constexpr const char* kOutOfTimeWords = "the run's time limit ran out";
inline constexpr const char* kOpenByOthersWords = "open in another process, which lets nobody else write it";

// Why the host said no, for a failed result: the host's own words for the
// error it kept (the C library's on POSIX, the system's messages on
// Windows), or the outcome's when it kept none.
std::string reason_of(long long result);

}  // namespace host
