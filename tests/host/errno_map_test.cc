#include "host/errno_map.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "host/run_error.h"

namespace host {
namespace {

struct MapCase {
  int err;
  FileOp op;
  int run_error;
};

// The documented table of host errors and the run errors they become.
const MapCase kCases[] = {
    {ENOSPC, FileOp::kWrite, kDiskFull},
    {EDQUOT, FileOp::kWrite, kDiskFull},
    {EFBIG, FileOp::kWrite, kDiskFull},
    {ENOENT, FileOp::kOpen, kPathNotFound},
    {ENOENT, FileOp::kCreate, kPathNotFound},
    {ENOENT, FileOp::kRemove, kFileNotFound},
    {ENOTDIR, FileOp::kOpen, kPathNotFound},
    {ELOOP, FileOp::kOpen, kPathNotFound},
    {EROFS, FileOp::kCreate, kPermissionDenied},
    {EROFS, FileOp::kRemove, kPermissionDenied},
    {ETXTBSY, FileOp::kOpen, kPermissionDenied},
    {EACCES, FileOp::kOpen, kPathFileAccessError},
    {EPERM, FileOp::kRemove, kPathFileAccessError},
    {EISDIR, FileOp::kOpen, kPathFileAccessError},
    {EIO, FileOp::kRead, kDeviceIoError},
    {EIO, FileOp::kClose, kDeviceIoError},
    {EMFILE, FileOp::kOpen, kTooManyFiles},
    {ENFILE, FileOp::kCreate, kTooManyFiles},
    {ENAMETOOLONG, FileOp::kOpen, kBadFileName},
    {ENXIO, FileOp::kOpen, kDeviceUnavailable},
    {ENOMEM, FileOp::kOpen, kOutOfMemory},
    {EBADF, FileOp::kWrite, kPathFileAccessError},
    {EBADF, FileOp::kRead, kPathFileAccessError},
    {EBADF, FileOp::kClose, kBadFileNameOrNumber},
    {ENOMEDIUM, FileOp::kOpen, kDiskNotReady},
    {EPIPE, FileOp::kWrite, kPathFileAccessError},
};

TEST(RunErrorFor, DocumentedTable) {
  for (const MapCase& c : kCases)
    EXPECT_EQ(run_error_for(c.err, c.op), c.run_error) << "errno " << c.err << " op " << int(c.op);
}

}  // namespace
}  // namespace host
