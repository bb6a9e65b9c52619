#include "host/errno_map.h"

#include <errno.h>

#include "host/run_error.h"

namespace host {

int run_error_for(int err, FileOp op) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case ENOENT:
      // A file to delete that is not there; anywhere else a missing name is
      // a missing directory, since missing files are created.
      return op == FileOp::kRemove ? kFileNotFound : kPathNotFound;
    case ENOTDIR:  // a file stands where the path needs a directory
    case ELOOP: return kPathNotFound;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return kPermissionDenied;
    case EACCES:
    case EPERM:
    case EISDIR:  // a directory stands where the path needs a file
      return kPathFileAccessError;
    case EIO: return kDeviceIoError;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENAMETOOLONG:
    case EINVAL: return kBadFileName;
    case ENXIO:
    case ENODEV: return kDeviceUnavailable;
    case ENOMEM: return kOutOfMemory;
    case EBADF:
      // A read or write the open mode does not allow.
      return (op == FileOp::kRead || op == FileOp::kWrite) ? kPathFileAccessError : kBadFileNameOrNumber;
    case ETIMEDOUT:
    case ETIME: return kDeviceTimeout;
    case ENOMEDIUM: return kDiskNotReady;
    case EMEDIUMTYPE: return kDiskMediaError;
    default: return kPathFileAccessError;
  }
}

long long write_shortfall(long long written, size_t asked) {
  if (written < 0) return written;
  return size_t(written) < asked ? -ENOSPC : 0;
}

}  // namespace host
