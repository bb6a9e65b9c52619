/*
 * Takes the time and pauses straight from Win32 calls, keeping no state.
 */
#include <windows.h>

#include "host/clock.h"

namespace host {

Moment local_now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {{now.wYear, now.wMonth, now.wDay}, {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10}};
}

// Unclamped, -1 would become INFINITE and never return.
void pause_ms(int ms) { Sleep(DWORD(ms < 0 ? 0 : ms)); }

long long monotonic_ms() { return (long long)GetTickCount64(); }

}  // namespace host
