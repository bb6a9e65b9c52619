// The grey keys and the keypad's with NumLock off report the same virtual
// keys, so they send the same bytes: the keypad twins of the PC. A key event
// that carries no character (as some consoles send Esc) is known by its
// virtual key, the Windows way to tell a key, so that it types what it
// types where the character comes with it.
#include "host/console_keys.h"

#include <iterator>

#include "text/utf8.h"

namespace host {
namespace {

// Virtual keys of the Windows console.
enum VirtualKey : unsigned short {
  kVkBackspace = 0x08,
  kVkTab = 0x09,
  kVkEnter = 0x0d,
  kVkEscape = 0x1b,
  kVkSpace = 0x20,
  kVkPageUp = 0x21,
  kVkPageDown = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2d,
  kVkDelete = 0x2e,
  kVkNumpad0 = 0x60,  // to 9: 0x69
  kVkMultiply = 0x6a,
  kVkAdd = 0x6b,
  kVkSubtract = 0x6d,
  kVkDecimal = 0x6e,
  kVkDivide = 0x6f,
  kVkF1 = 0x70,  // to F12: 0x7b
};

// What a key types when its event carries no character: the keys that
// type the same on every layout, and Ctrl with a letter; 0 for none.
char32_t typed_by(const ConsoleKeyEvent& key) {
  const unsigned short vk = key.virtual_key;
  if (key.ctrl && vk >= 'A' && vk <= 'Z') return char32_t(vk - 'A' + 1);
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) return char32_t('0' + (vk - kVkNumpad0));
  switch (vk) {
    case kVkBackspace: return '\b';
    case kVkTab: return '\t';
    case kVkEnter: return '\r';
    case kVkEscape: return 0x1b;
    case kVkSpace: return ' ';
    case kVkMultiply: return '*';
    case kVkAdd: return '+';
    case kVkSubtract: return '-';
    case kVkDecimal: return '.';
    case kVkDivide: return '/';
    default: return 0;
  }
}

// A key and its xterm sequences, plain and with the modifier parameter for
// "_" (2 Shift, 3 Alt, 5 Ctrl, and their sums).
struct KeyRow {
  unsigned short virtual_key;
  const char* plain;
  const char* modified;
};

constexpr KeyRow kKeys[] = {
    {kVkUp, "\x1b[A", "\x1b[1;_A"},          // Up
    {kVkDown, "\x1b[B", "\x1b[1;_B"},        // Down
    {kVkRight, "\x1b[C", "\x1b[1;_C"},       // Right
    {kVkLeft, "\x1b[D", "\x1b[1;_D"},        // Left
    {kVkHome, "\x1b[H", "\x1b[1;_H"},        // Home
    {kVkEnd, "\x1b[F", "\x1b[1;_F"},         // End
    {kVkInsert, "\x1b[2~", "\x1b[2;_~"},     // Ins
    {kVkDelete, "\x1b[3~", "\x1b[3;_~"},     // Del
    {kVkPageUp, "\x1b[5~", "\x1b[5;_~"},     // PgUp
    {kVkPageDown, "\x1b[6~", "\x1b[6;_~"},   // PgDn
    {kVkF1, "\x1bOP", "\x1b[1;_P"},          // F1
    {kVkF1 + 1, "\x1bOQ", "\x1b[1;_Q"},      // F2
    {kVkF1 + 2, "\x1bOR", "\x1b[1;_R"},      // F3
    {kVkF1 + 3, "\x1bOS", "\x1b[1;_S"},      // F4
    {kVkF1 + 4, "\x1b[15~", "\x1b[15;_~"},   // F5
    {kVkF1 + 5, "\x1b[17~", "\x1b[17;_~"},   // F6
    {kVkF1 + 6, "\x1b[18~", "\x1b[18;_~"},   // F7
    {kVkF1 + 7, "\x1b[19~", "\x1b[19;_~"},   // F8
    {kVkF1 + 8, "\x1b[20~", "\x1b[20;_~"},   // F9
    {kVkF1 + 9, "\x1b[21~", "\x1b[21;_~"},   // F10
    {kVkF1 + 10, "\x1b[23~", "\x1b[23;_~"},  // F11
    {kVkF1 + 11, "\x1b[24~", "\x1b[24;_~"},  // F12
};

std::string with_modifier(const char* pattern, int modifier) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '_')
      out += std::to_string(modifier);
    else
      out += *p;
  }
  return out;
}

}  // namespace

std::string console_key_bytes(const ConsoleKeyEvent& key) {
  int modifier = 1 + (key.shift ? 1 : 0) + (key.alt ? 2 : 0) + (key.ctrl ? 4 : 0);
  for (const KeyRow& row : kKeys) {
    if (row.virtual_key != key.virtual_key) continue;
    return modifier == 1 ? row.plain : with_modifier(row.modified, modifier);
  }
  if (key.virtual_key == kVkTab && key.shift) return "\x1b[Z";
  // Ctrl-2 (and Ctrl-@) types the character 0.
  if (key.character == 0 && key.ctrl && key.virtual_key == '2') return std::string(1, '\0');
  char32_t character = key.character != 0 ? key.character : typed_by(key);
  if (character == 0) return "";
  std::string text;
  text::utf8_append(text, character);
  return key.alt ? "\x1b" + text : text;
}

}  // namespace host
