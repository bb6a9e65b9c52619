// Why the host said no, as Windows says it: the system's own message for
// the Windows error an outcome of the seam stands for, in English whatever
// the system's language, and the program's own words where Windows has no
// message that fits (or none in English is installed).
#include <windows.h>

#include <string>

#include "host/outcome.h"
#include "host/text_windows.h"

namespace host {
namespace {

struct Reason {
  Outcome outcome;
  DWORD windows;      // the Windows error whose words it takes; 0: none fits
  const char* words;  // the program's own
};

// The words of each outcome, by the Windows error it comes from most often
// (the first row of an outcome; a later one where the error kept is that
// row's): a missing name is a folder on the way (a missing log is created),
// a refusal to share is an open another process holds.
constexpr Reason kReasons[] = {
    {Outcome::kNotFound, ERROR_PATH_NOT_FOUND, "the system cannot find the path"},
    {Outcome::kRefused, ERROR_ACCESS_DENIED, "access is denied"},
    {Outcome::kNotPermitted, ERROR_ACCESS_DENIED, "access is denied"},
    {Outcome::kOpenByOthers, 0, kOpenByOthersWords},
    {Outcome::kHeldByOthers, ERROR_LOCK_VIOLATION, "another process has locked a part of the file"},
    {Outcome::kExists, ERROR_FILE_EXISTS, "the file exists"},
    {Outcome::kNoRoom, ERROR_DISK_FULL, "there is not enough space on the disk"},
    {Outcome::kNoRoom, ERROR_NOT_ENOUGH_QUOTA, "not enough quota"},
    {Outcome::kNoRoom, ERROR_FILE_TOO_LARGE, "the file is too large"},
    {Outcome::kReadOnly, ERROR_WRITE_PROTECT, "the media is write protected"},
    {Outcome::kNoMedium, ERROR_NOT_READY, "the device is not ready"},
    {Outcome::kTooManyFiles, ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
    {Outcome::kNoMemory, ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {Outcome::kNotAFolder, ERROR_DIRECTORY, "a file, not a folder"},
    {Outcome::kIsAFolder, 0, "a folder, not a file"},
    {Outcome::kLink, 0, "a symbolic link or junction, which is not followed"},
    {Outcome::kBadName, ERROR_INVALID_NAME, "no name Windows allows"},
    {Outcome::kBadName, ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {Outcome::kNoReader, 0, "no such device (no console, or a share that is gone)"},
    {Outcome::kNoDevice, ERROR_INVALID_DRIVE, "no such drive"},
    {Outcome::kBadHandle, ERROR_INVALID_HANDLE, "the handle is invalid"},
    {Outcome::kTookNoMore, 0, "it took no more bytes in time"},
    {Outcome::kDeviceFailed, ERROR_GEN_FAILURE, "the device does not work"},
    {Outcome::kFolderTooLarge, 0, kFolderTooLargeWords},
    {Outcome::kOutOfTime, 0, kOutOfTimeWords},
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

std::string reason_of(long long result) {
  const Outcome outcome = outcome_of(result);
  const DWORD kept = DWORD(host_error_of(result));
  const Reason* found = nullptr;
  for (const Reason& reason : kReasons) {
    if (reason.outcome != outcome) continue;
    if (!found || reason.windows == kept) found = &reason;
    if (reason.windows == kept) break;
  }
  if (!found) return "the system gave error " + std::to_string(kept != 0 ? kept : DWORD(outcome));
  std::string words = found->windows ? system_words(found->windows) : "";
  return words.empty() ? found->words : words;
}

}  // namespace host
