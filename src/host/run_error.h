// Run errors: the numbers that name why an operation failed. Every host's
// failures end in them (run_error_for in host/outcome.h), and every layer
// above reports them, so they live in the host; the report's message texts
// live with the report in the console.
#pragma once

namespace host {

enum RunError : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

}  // namespace host
