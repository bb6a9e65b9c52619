/*
 * Translates between errno values and outcomes, and puts a failed result into words. The two
 * switches are not inverses: several errnos share an outcome, and a few outcomes share an errno,
 * so a round trip can lose detail. That is why a result can carry the raw errno beside its
 * outcome; errno_for is only the fallback when reason_of finds none kept.
 */
#include "host/outcomes_posix.h"

#include <errno.h>

#include <cstring>

namespace host {

Outcome outcome_for_errno(int err) {
  switch (err) {
    case ENOENT: return Outcome::kNotFound;
    case ENOTDIR: return Outcome::kNotAFolder;
    case EISDIR: return Outcome::kIsAFolder;
    case ELOOP: return Outcome::kLink;
    case EACCES: return Outcome::kRefused;
    case EPERM: return Outcome::kNotPermitted;
    case EEXIST: return Outcome::kExists;
    // EWOULDBLOCK has the same value on Linux, so a case of its own would not compile there.
    case EAGAIN: return Outcome::kHeldByOthers;
    case ETXTBSY:
    case EBUSY: return Outcome::kOpenByOthers;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Outcome::kNoRoom;
    case EROFS: return Outcome::kReadOnly;
    case ENXIO: return Outcome::kNoReader;
    case ENODEV: return Outcome::kNoDevice;
    case ETIMEDOUT: return Outcome::kTookNoMore;
    case ETIME: return Outcome::kOutOfTime;
    case E2BIG: return Outcome::kFolderTooLarge;
    case EOPNOTSUPP:
    case ENOSYS: return Outcome::kNotSupported;
    case ESRCH: return Outcome::kNoSuchUser;
    case ENAMETOOLONG:
    case EINVAL: return Outcome::kBadName;
    case EMFILE:
    case ENFILE: return Outcome::kTooManyFiles;
    case ENOMEM: return Outcome::kNoMemory;
    case EBADF: return Outcome::kBadHandle;
    case EIO: return Outcome::kDeviceFailed;
    case ENOMEDIUM: return Outcome::kNoMedium;
    case EMEDIUMTYPE: return Outcome::kWrongMedium;
    case EINTR: return Outcome::kInterrupted;
    // The errno is lost from the outcome here, but errno_failure still keeps it for the words.
    default: return Outcome::kFailed;
  }
}

int errno_for(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone: return 0;
    case Outcome::kNotFound: return ENOENT;
    case Outcome::kNotAFolder: return ENOTDIR;
    case Outcome::kIsAFolder: return EISDIR;
    case Outcome::kLink: return ELOOP;
    // Shared with kBadName; outcome_for_errno turns EINVAL back into kBadName, not into this.
    case Outcome::kNotALink: return EINVAL;
    case Outcome::kRefused: return EACCES;
    case Outcome::kNotPermitted: return EPERM;
    case Outcome::kExists: return EEXIST;
    case Outcome::kHeldByOthers: return EAGAIN;
    case Outcome::kOpenByOthers: return EBUSY;
    case Outcome::kNoRoom: return ENOSPC;
    case Outcome::kReadOnly: return EROFS;
    case Outcome::kNoReader: return ENXIO;
    case Outcome::kNoDevice: return ENODEV;
    case Outcome::kTookNoMore: return ETIMEDOUT;
    case Outcome::kOutOfTime: return ETIME;
    case Outcome::kFolderTooLarge: return E2BIG;
    case Outcome::kNotSupported: return EOPNOTSUPP;
    case Outcome::kNoSuchUser: return ESRCH;
    case Outcome::kBadName: return EINVAL;
    case Outcome::kTooManyFiles: return EMFILE;
    case Outcome::kNoMemory: return ENOMEM;
    case Outcome::kBadHandle: return EBADF;
    case Outcome::kDeviceFailed: return EIO;
    case Outcome::kNoMedium: return ENOMEDIUM;
    case Outcome::kWrongMedium: return EMEDIUMTYPE;
    case Outcome::kInterrupted: return EINTR;
    case Outcome::kTooManyFolders: return EMLINK;
    case Outcome::kFailed: return EIO;
  }
  // Reached by a value that is no enumerator, which outcome_of can yield since it casts the low
  // byte unchecked.
  return EIO;
}

std::string reason_of(long long result) {
  // These two come before any kept errno, since strerror's words for E2BIG speak of an argument
  // list, not a folder.
  switch (outcome_of(result)) {
    case Outcome::kFolderTooLarge: return kFolderTooLargeWords;
    case Outcome::kOutOfTime: return kOutOfTimeWords;
    default: break;
  }
  // On Linux EFBIG (27) becomes kNoRoom (11), packed as -(11 + 27 * 256) = -6923; shifting gives
  // 27 back, so the words tell of a file too large, not a full disk.
  int err = host_error_of(result);
  return std::strerror(err != 0 ? err : errno_for(outcome_of(result)));
}

}  // namespace host
