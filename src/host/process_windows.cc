#include <windows.h>

#include <iterator>
#include <string>

#include "host/process.h"
#include "host/text_windows.h"

namespace host {
namespace {

constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

}  // namespace

void prepare_process() {
  // A drive that is not ready (an empty floppy, a share gone away) is an
  // error for the run to report, not a box for nobody to click at boot.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  for (DWORD which : kStandard) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    SECURITY_ATTRIBUTES not_inherited{sizeof not_inherited, nullptr, FALSE};
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &not_inherited,
                              OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
}

bool is_terminal(int fd) {
  if (fd < 0 || fd > 2) return false;
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(kStandard[fd]), &mode) != 0;
}

// Windows has no journal stream; its event log is not written through
// standard output.
bool is_journal_stream(int) { return false; }

unsigned long long effective_capabilities() { return 0; }

// An account has privileges rather than capabilities; the run asks for none.
std::string identity_words() {
  wchar_t name[257] = {};
  DWORD size = DWORD(std::size(name));
  if (!GetUserNameW(name, &size)) return "the account it runs as";
  return "the account " + utf8_text(name);
}

}  // namespace host
