// Holds a file open as another program may: for reading, sharing it with
// other readers only, so that no one else may write it. Usage:
//   hold_file PATH EVENT MS
// sets the named event EVENT once the file is held, then lets go after MS
// milliseconds (0: only when ended).
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  HANDLE file =
      CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  if (!held || !SetEvent(held)) return 1;
  long ms = std::strtol(argv[3], nullptr, 10);
  Sleep(ms > 0 ? DWORD(ms) : INFINITE);
  CloseHandle(file);
  return 0;
}
