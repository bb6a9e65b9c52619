// The key events of the Windows console as the bytes a terminal sends for
// the same keys (xterm's forms), so that one key decoder serves both hosts.
// Pure code: no Windows header, tested directly.
#pragma once

#include <string>

namespace host {

// One key press as ReadConsoleInputW reports it.
struct ConsoleKeyEvent {
  unsigned short virtual_key = 0;
  char32_t character = 0;  // what the key types, 0 for none
  bool shift = false;
  bool alt = false;   // the left Alt, or the right one without AltGr's Ctrl
  bool ctrl = false;  // either Ctrl, when it is not AltGr's
};

// The bytes of `key`, UTF-8 for its character; empty for a key that sends
// nothing (a lone Shift, keypad 5 without NumLock).
std::string console_key_bytes(const ConsoleKeyEvent& key);

}  // namespace host
