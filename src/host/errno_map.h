// The one place where host errors become run errors.
#pragma once

#include <errno.h>

#include <cstddef>
#include <string>

namespace host {

// What the program was doing when the host said no; a few errors mean
// different things for different operations.
enum class FileOp { kOpen, kCreate, kRead, kWrite, kClose, kRemove, kListDir };

// Maps an errno value (positive) met during `op` to its run error.
int run_error_for(int err, FileOp op);

// How a write that was asked for `asked` bytes and returned `written` went:
// 0 when every byte was written, else minus errno; fewer bytes than asked is
// -ENOSPC, the disk that filled (or the file that reached its size limit).
long long write_shortfall(long long written, size_t asked);

// The outcomes of the seam its callers act on, by name, so that no layer
// above asks for an errno.
inline constexpr int kHeldByOthers = -EAGAIN;   // a lock someone kept past the wait
inline constexpr int kTookNoMore = -ETIMEDOUT;  // a device or pipe took no more within the wait
// What kHeldByOthers means for a file, in the words of the line that names it.
inline constexpr const char* kHeldByOthersWords = "another process holds it locked";
// A folder listing past its bound of names or bytes, and work that would go
// past the run's deadline; with the words the line names them in.
inline constexpr int kFolderTooLarge = -E2BIG;
inline constexpr int kOutOfTime = -ETIME;
inline constexpr const char* kFolderTooLargeWords =
    "more than 65536 names (or 8 MiB of them) to look through for a name in another case";
inline constexpr const char* kOutOfTimeWords = "the run's time limit ran out";
// A file another process holds open and lets nobody else write (a Windows
// sharing mode), kept so past the wait; and what that means for a file.
inline constexpr int kOpenByOthers = -EBUSY;
inline constexpr const char* kOpenByOthersWords = "open in another process, which lets nobody else write it";

// The host's own words for an error (positive errno, or a minus errno
// result): the C library's on POSIX, the system's messages on Windows.
std::string reason_of(long long error);

}  // namespace host
