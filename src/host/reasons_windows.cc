// Why the host said no, as Windows says it: the system's own message for
// the Windows error an errno of the seam stands for, in English whatever
// the system's language, and the program's own words where Windows has no
// message that fits (or none in English is installed).
#include <windows.h>

#include <string>

#include "host/errno_map.h"
#include "host/text_windows.h"

namespace host {
namespace {

struct Reason {
  int error;          // errno, as the seam gives it
  DWORD windows;      // the Windows error it stands for; 0: none fits
  const char* words;  // the program's own
};

// Each errno the Windows file system gives, by the Windows error it comes
// from most often: a missing name is a folder on the way (a missing log is
// created), a refusal to share is an open another process holds.
constexpr Reason kReasons[] = {
    {ENOENT, ERROR_PATH_NOT_FOUND, "the system cannot find the path"},
    {EACCES, ERROR_ACCESS_DENIED, "access is denied"},
    {EPERM, ERROR_ACCESS_DENIED, "access is denied"},
    {EBUSY, 0, kOpenByOthersWords},
    {EAGAIN, ERROR_LOCK_VIOLATION, "another process has locked a part of the file"},
    {EEXIST, ERROR_FILE_EXISTS, "the file exists"},
    {ENOSPC, ERROR_DISK_FULL, "there is not enough space on the disk"},
    {EDQUOT, ERROR_NOT_ENOUGH_QUOTA, "not enough quota"},
    {EFBIG, ERROR_FILE_TOO_LARGE, "the file is too large"},
    {EROFS, ERROR_WRITE_PROTECT, "the media is write protected"},
    {ENOMEDIUM, ERROR_NOT_READY, "the device is not ready"},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ENOTDIR, ERROR_DIRECTORY, "a file, not a folder"},
    {EISDIR, 0, "a folder, not a file"},
    {ELOOP, 0, "a symbolic link or junction, which is not followed"},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {EINVAL, ERROR_INVALID_NAME, "no name Windows allows"},
    {ENXIO, 0, "no such device (no console, or a share that is gone)"},
    {ENODEV, ERROR_INVALID_DRIVE, "no such drive"},
    {EBADF, ERROR_INVALID_HANDLE, "the handle is invalid"},
    {ETIMEDOUT, 0, "it took no more bytes in time"},
    {EIO, ERROR_GEN_FAILURE, "the device does not work"},
    {E2BIG, 0, kFolderTooLargeWords},
    {ETIME, 0, kOutOfTimeWords},
};

// The system's English message for `error`, without its line end and
// closing full stop, as the program's lines go on after a reason; empty when
// the system has none.
std::string system_words(DWORD error) {
  wchar_t text[512];
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  DWORD length = 0;
  for (WORD language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL)}) {
    length = FormatMessageW(flags, nullptr, error, language, text, DWORD(std::size(text)), nullptr);
    if (length > 0) break;
  }
  std::wstring words(text, length);
  while (!words.empty() && (words.back() == L' ' || words.back() == L'\r' || words.back() == L'\n')) words.pop_back();
  if (!words.empty() && words.back() == L'.') words.pop_back();
  return utf8_text(words);
}

}  // namespace

std::string reason_of(long long error) {
  int number = int(error < 0 ? -error : error);
  for (const Reason& reason : kReasons) {
    if (reason.error != number) continue;
    std::string words = reason.windows ? system_words(reason.windows) : "";
    return words.empty() ? reason.words : words;
  }
  return "the system gave error " + std::to_string(number);
}

}  // namespace host
