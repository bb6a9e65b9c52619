// Sequences are looked up whole in one table built from rows that read like
// the PC's list of extended keys. The table knows the xterm forms (SS3 and
// CSI, with modifier parameters), the VT220 `CSI n ~` keys, the Linux
// console's F1 to F5, rxvt's `$`/`^` modifier finals and its ESC before a
// key for Alt, and the keypad's application-mode SS3 keys; tmux and screen
// pass the xterm forms on. A sequence that is complete but not in the table is
// dropped whole, so none of its bytes reach a field as typed text.
#include "console/keys.h"

#include <map>

#include "console/cp437.h"
#include "console/pc_keys.h"

namespace console {
namespace {

constexpr char kEsc = 0x1b;

// PC scan codes of one key: plain and with each single modifier; 0 where the
// PC has no code for the combination.
struct ScanCodes {
  int plain, shift, ctrl, alt;
};

// F1 to F10 plain and with Shift, Ctrl, Alt; F11 and F12 have codes apart.
constexpr ScanCodes fkey(int n) {
  return {function_key(kScanF1, n), function_key(kScanShiftF1, n), function_key(kScanCtrlF1, n),
          function_key(kScanAltF1, n)};
}
constexpr ScanCodes kF[12] = {
    fkey(1), fkey(2), fkey(3), fkey(4), fkey(5), fkey(6), fkey(7), fkey(8), fkey(9), fkey(10),
    {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11},
    {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12},
};
constexpr ScanCodes kHome = {kScanHome, 0, kScanCtrlHome, 0};
constexpr ScanCodes kUp = {kScanUp, 0, 0, 0};
constexpr ScanCodes kPgUp = {kScanPgUp, 0, kScanCtrlPgUp, 0};
constexpr ScanCodes kLeft = {kScanLeft, 0, kScanCtrlLeft, 0};
constexpr ScanCodes kRight = {kScanRight, 0, kScanCtrlRight, 0};
constexpr ScanCodes kEnd = {kScanEnd, 0, kScanCtrlEnd, 0};
constexpr ScanCodes kDown = {kScanDown, 0, 0, 0};
constexpr ScanCodes kPgDn = {kScanPgDn, 0, kScanCtrlPgDn, 0};
constexpr ScanCodes kIns = {kScanIns, 0, 0, 0};
constexpr ScanCodes kDel = {kScanDel, 0, 0, 0};

enum Mod { kPlain, kShift, kCtrl, kAlt };

int code_of(const ScanCodes& key, Mod mod) {
  switch (mod) {
    case kShift: return key.shift;
    case kCtrl: return key.ctrl;
    case kAlt: return key.alt;
    default: return key.plain;
  }
}

std::string extended(int scan) { return std::string(1, '\0') + char(scan); }

// Keys with a letter final: xterm sends CSI or SS3 plain, CSI 1;m with a
// modifier.
struct LetterKey {
  char final;
  const ScanCodes* key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', &kUp},   {'B', &kDown}, {'C', &kRight}, {'D', &kLeft}, {'H', &kHome},
    {'F', &kEnd},  {'P', &kF[0]}, {'Q', &kF[1]},  {'R', &kF[2]}, {'S', &kF[3]},
};

// The keypad's SS3 keys: 7 9 1 3 and 8 4 6 2.
constexpr LetterKey kKeypadKeys[] = {
    {'w', &kHome}, {'y', &kPgUp}, {'q', &kEnd},  {'s', &kPgDn},
    {'x', &kUp},   {'t', &kLeft}, {'v', &kRight}, {'r', &kDown},
};

// VT220 keys, CSI n ~ (xterm adds ;m for a modifier).
struct TildeKey {
  int number;
  const ScanCodes* key;
  Mod implied;  // the rxvt and Linux console F13 to F20 are shifted F3 to F10
};
constexpr TildeKey kTildeKeys[] = {
    {1, &kHome, kPlain},   {2, &kIns, kPlain},     {3, &kDel, kPlain},     {4, &kEnd, kPlain},
    {5, &kPgUp, kPlain},   {6, &kPgDn, kPlain},    {7, &kHome, kPlain},    {8, &kEnd, kPlain},
    {11, &kF[0], kPlain},  {12, &kF[1], kPlain},   {13, &kF[2], kPlain},   {14, &kF[3], kPlain},
    {15, &kF[4], kPlain},  {17, &kF[5], kPlain},   {18, &kF[6], kPlain},   {19, &kF[7], kPlain},
    {20, &kF[8], kPlain},  {21, &kF[9], kPlain},   {23, &kF[10], kPlain},  {24, &kF[11], kPlain},
    {25, &kF[2], kShift},  {26, &kF[3], kShift},   {28, &kF[4], kShift},   {29, &kF[5], kShift},
    {31, &kF[6], kShift},  {32, &kF[7], kShift},   {33, &kF[8], kShift},   {34, &kF[9], kShift},
};

// xterm's modifier parameter: 2 Shift, 3 Alt, 5 Ctrl. Combinations have no
// PC code and stay out of the table.
constexpr struct {
  int parameter;
  Mod mod;
} kXtermMods[] = {{2, kShift}, {3, kAlt}, {5, kCtrl}};

using Table = std::map<std::string, std::string, std::less<>>;

void add(Table& table, const std::string& sequence, int scan) {
  if (scan != 0) table.emplace(sequence, extended(scan));
}

Table build_table() {
  Table t;
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  for (const LetterKey& k : kLetterKeys) {
    add(t, csi + k.final, k.key->plain);  // normal cursor keys
    add(t, ss3 + k.final, k.key->plain);  // application cursor keys, xterm F1-F4
    add(t, kEsc + ss3 + k.final, k.key->alt);  // Alt as an ESC before the key
    for (auto m : kXtermMods) {
      add(t, csi + "1;" + std::to_string(m.parameter) + k.final, code_of(*k.key, m.mod));
      add(t, ss3 + std::to_string(m.parameter) + k.final, code_of(*k.key, m.mod));  // old xterm
    }
  }
  for (const TildeKey& k : kTildeKeys) {
    std::string n = std::to_string(k.number);
    add(t, csi + n + "~", code_of(*k.key, k.implied));
    if (k.implied != kPlain) continue;
    add(t, kEsc + csi + n + "~", k.key->alt);  // rxvt Alt
    for (auto m : kXtermMods) add(t, csi + n + ";" + std::to_string(m.parameter) + "~", code_of(*k.key, m.mod));
    add(t, csi + n + "$", k.key->shift);  // rxvt Shift
    add(t, csi + n + "^", k.key->ctrl);   // rxvt Ctrl
  }
  // rxvt's Ctrl with the cursor keys.
  add(t, ss3 + "c", kRight.ctrl);
  add(t, ss3 + "d", kLeft.ctrl);
  // The keypad in application mode, VT100 style (xterm, rxvt): the keys
  // around 5 are the grey keys' twins, and its Enter is Enter.
  for (const LetterKey& k : kKeypadKeys) add(t, ss3 + k.final, k.key->plain);
  t.emplace(ss3 + "M", "\r");
  // Linux console F1 to F5.
  for (int i = 0; i < 5; ++i) add(t, csi + "[" + char('A' + i), kF[i].plain);
  add(t, csi + "Z", kScanShiftTab);  // xterm, tmux, screen, rxvt
  add(t, "\x1b\t", kScanShiftTab);   // Linux console
  return t;
}

const Table& key_table() {
  static const Table table = build_table();
  return table;
}

// Alt with a letter gives the letter key's scan code, by its place on the
// keyboard's rows; Alt with the top row 1 to = gives its own codes.
int alt_scan_code(unsigned char c) {
  static constexpr struct {
    const char* keys;
    int first;
  } kRows[] = {{"qwertyuiop", kScanAltQ}, {"asdfghjkl", kScanAltA}, {"zxcvbnm", kScanAltZ}, {"1234567890-=", kScanAlt1}};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (const auto& row : kRows)
    for (int i = 0; row.keys[i]; ++i)
      if (row.keys[i] == char(c)) return row.first + i;
  return 0;
}

bool in(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// The length of the escape sequence at the start of `bytes`, or 0 while it
// is still incomplete.
size_t escape_length(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  unsigned char kind = bytes[1];
  if (kind == '[') {
    if (bytes.size() < 3) return 0;
    if (bytes[2] == '[') {  // Linux F1-F5
      if (bytes.size() < 4) return 0;
      return in(bytes[3], 0x40, 0x7e) ? 4 : 3;
    }
    size_t i = 2;
    while (i < bytes.size() && in(bytes[i], 0x30, 0x3f)) ++i;                      // parameters
    while (i < bytes.size() && in(bytes[i], 0x20, 0x2f) && bytes[i] != '$') ++i;  // intermediates
    if (i == bytes.size()) return 0;
    unsigned char last = bytes[i];
    if (last == '$' || in(last, 0x40, 0x7e)) return i + 1;
    return i;  // broken off by a byte that cannot be in it: drop what came
  }
  if (kind == 'O') {
    size_t i = 2;
    while (i < bytes.size() && in(bytes[i], '0', '9')) ++i;
    if (i == bytes.size()) return 0;
    return in(bytes[i], 0x40, 0x7e) ? i + 1 : i;
  }
  if (kind == kEsc && bytes.size() >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) {
    // rxvt sends Alt with a key as ESC before the key's own sequence.
    size_t inner = escape_length(bytes.substr(1));
    return inner == 0 ? 0 : inner + 1;
  }
  if (kind == kEsc) return bytes.size() >= 3 ? 1 : 0;  // Esc, then whatever follows
  return 2;  // Alt and one key
}

size_t utf8_length(unsigned char lead) {
  if (lead >= 0xf0 && lead < 0xf8) return 4;
  if (lead >= 0xe0) return lead < 0xf0 ? 3 : 1;
  if (lead >= 0xc2) return 2;
  return 1;
}

Decoded decode_escape(std::string_view bytes, bool idle) {
  size_t length = escape_length(bytes);
  if (length == 0) {
    if (!idle) return {};
    // Nothing more is coming: a lone ESC is the key, a torn sequence is noise.
    if (bytes.size() == 1) return {1, "\x1b"};
    if (bytes.size() == 2 && bytes[1] == kEsc) return {1, "\x1b"};
    if (bytes.size() > 2) return {bytes.size(), ""};
    length = 2;  // ESC [ or ESC O and nothing after: Alt with that key
  }
  if (length == 1) return {1, "\x1b"};
  std::string_view sequence = bytes.substr(0, length);
  const Table& table = key_table();
  if (auto hit = table.find(sequence); hit != table.end()) return {length, hit->second};
  if (length == 2) {
    int scan = alt_scan_code(static_cast<unsigned char>(bytes[1]));
    return {2, scan ? extended(scan) : ""};
  }
  return {length, ""};
}

Decoded decode_text(std::string_view bytes, const KeyDecoderSetup& setup) {
  unsigned char c = bytes[0];
  if (c == 0) return {1, extended(kScanCtrl2)};
  if (c == setup.erase || c == 127) return {1, "\b"};
  if (c < 0x80 || (!setup.utf8 && !setup.high_bytes)) return {1, std::string(1, char(c))};
  if (!setup.utf8) {
    short byte = (*setup.high_bytes)[c - 0x80];
    return {1, byte < 0 ? "" : std::string(1, char(byte))};
  }
  size_t length = utf8_length(c);
  if (length == 1) return {1, ""};
  char32_t cp = c & (0xff >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    // Every byte that has come is looked at before waiting for the rest:
    // one that cannot continue the character ends it, so a key typed after
    // a broken character is not dropped with it.
    if (i == bytes.size()) return {};
    unsigned char next = bytes[i];
    if ((next & 0xc0) != 0x80) return {i, ""};
    cp = cp << 6 | (next & 0x3f);
  }
  int byte = cp437_from_unicode(cp);
  return {length, byte < 0 ? "" : std::string(1, char(byte))};
}

}  // namespace

Decoded decode_key(std::string_view bytes, const KeyDecoderSetup& setup, bool idle) {
  if (bytes.empty()) return {};
  if (bytes[0] == kEsc) return decode_escape(bytes, idle);
  Decoded d = decode_text(bytes, setup);
  if (d.consumed == 0 && idle) return {bytes.size(), ""};
  return d;
}

}  // namespace console
