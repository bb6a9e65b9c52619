#include "host/outcome.h"

#include "host/run_error.h"

namespace host {

int run_error_for(Outcome outcome, FileOp op) {
  switch (outcome) {
    case Outcome::kNoRoom: return kDiskFull;
    case Outcome::kNotFound:
      // A file to delete that is not there; anywhere else a missing name is
      // a missing directory, since missing files are created.
      return op == FileOp::kRemove ? kFileNotFound : kPathNotFound;
    case Outcome::kNotAFolder:  // a file stands where the path needs a directory
    case Outcome::kLink: return kPathNotFound;
    case Outcome::kReadOnly:
    case Outcome::kOpenByOthers:
    case Outcome::kHeldByOthers: return kPermissionDenied;
    case Outcome::kRefused:
    case Outcome::kNotPermitted:
    case Outcome::kIsAFolder:  // a directory stands where the path needs a file
      return kPathFileAccessError;
    case Outcome::kDeviceFailed: return kDeviceIoError;
    case Outcome::kTooManyFiles: return kTooManyFiles;
    case Outcome::kBadName:
    case Outcome::kNotALink: return kBadFileName;
    case Outcome::kNoReader:
    case Outcome::kNoDevice: return kDeviceUnavailable;
    case Outcome::kNoMemory: return kOutOfMemory;
    case Outcome::kBadHandle:
      // A read or write the open mode does not allow.
      return (op == FileOp::kRead || op == FileOp::kWrite) ? kPathFileAccessError : kBadFileNameOrNumber;
    case Outcome::kTookNoMore:
    case Outcome::kOutOfTime: return kDeviceTimeout;
    case Outcome::kNoMedium: return kDiskNotReady;
    case Outcome::kWrongMedium: return kDiskMediaError;
    default: return kPathFileAccessError;
  }
}

long long write_shortfall(long long written, size_t asked) {
  if (written < 0) return written;
  return size_t(written) < asked ? failure(Outcome::kNoRoom) : 0;
}

}  // namespace host
