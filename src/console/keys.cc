// Sequences are looked up whole in one table, written below as the rows of
// the terminals that send them, so that every sequence can be found by
// grep: the xterm forms (SS3 and CSI, and the modifier forms as templates
// expanded once), the VT220 `CSI n ~` keys, rxvt's `$`/`^` modifier finals
// and its ESC before a key for Alt, the keypad's application-mode SS3 keys,
// and the Linux console's F1 to F5; tmux and screen pass the xterm forms on.
// A sequence that is complete but not in the table is dropped whole, so none
// of its bytes reach a field as typed text.
#include "console/keys.h"

#include <iterator>
#include <map>
#include <utility>

#include "console/glyphs.h"
#include "console/pc_keys.h"
#include "text/utf8.h"

namespace console {
namespace {

constexpr char kEsc = 0x1b;

// A sequence and the scan code of the key that sends it.
struct KeyRow {
  const char* sequence;
  int scan;
};

// A sequence with xterm's modifier parameter for "_": 2 Shift, 3 Alt, 5 Ctrl,
// each with its scan code (0 where the PC has none). Other combinations have
// no PC code and stay out of the table.
struct ModifiedRow {
  const char* sequence;
  int shift, alt, ctrl;
};

// xterm, tmux and screen: the cursor keys in normal (CSI) and application
// (SS3) mode, F1 to F4 as SS3, Shift-Tab.
constexpr KeyRow kXtermKeys[] = {
    {"\x1b[A", kScanUp},                   // Up
    {"\x1bOA", kScanUp},                   // Up
    {"\x1b[B", kScanDown},                 // Down
    {"\x1bOB", kScanDown},                 // Down
    {"\x1b[C", kScanRight},                // Right
    {"\x1bOC", kScanRight},                // Right
    {"\x1b[D", kScanLeft},                 // Left
    {"\x1bOD", kScanLeft},                 // Left
    {"\x1b[H", kScanHome},                 // Home
    {"\x1bOH", kScanHome},                 // Home
    {"\x1b[F", kScanEnd},                  // End
    {"\x1bOF", kScanEnd},                  // End
    {"\x1b[P", function_key(kScanF1, 1)},  // F1
    {"\x1bOP", function_key(kScanF1, 1)},  // F1
    {"\x1b[Q", function_key(kScanF1, 2)},  // F2
    {"\x1bOQ", function_key(kScanF1, 2)},  // F2
    {"\x1b[R", function_key(kScanF1, 3)},  // F3
    {"\x1bOR", function_key(kScanF1, 3)},  // F3
    {"\x1b[S", function_key(kScanF1, 4)},  // F4
    {"\x1bOS", function_key(kScanF1, 4)},  // F4
    {"\x1b[Z", kScanShiftTab},             // Shift-Tab
};

// xterm's modified keys, and the same in old xterm's SS3 form.
constexpr ModifiedRow kXtermModified[] = {
    {"\x1b[1;_C", 0, 0, kScanCtrlRight},                                                                       // Right
    {"\x1b[1;_D", 0, 0, kScanCtrlLeft},                                                                        // Left
    {"\x1b[1;_H", 0, 0, kScanCtrlHome},                                                                        // Home
    {"\x1b[1;_F", 0, 0, kScanCtrlEnd},                                                                         // End
    {"\x1b[1;_P", function_key(kScanShiftF1, 1), function_key(kScanAltF1, 1), function_key(kScanCtrlF1, 1)},   // F1
    {"\x1b[1;_Q", function_key(kScanShiftF1, 2), function_key(kScanAltF1, 2), function_key(kScanCtrlF1, 2)},   // F2
    {"\x1b[1;_R", function_key(kScanShiftF1, 3), function_key(kScanAltF1, 3), function_key(kScanCtrlF1, 3)},   // F3
    {"\x1b[1;_S", function_key(kScanShiftF1, 4), function_key(kScanAltF1, 4), function_key(kScanCtrlF1, 4)},   // F4
    {"\x1bO_C", 0, 0, kScanCtrlRight},                                                                         // Right
    {"\x1bO_D", 0, 0, kScanCtrlLeft},                                                                          // Left
    {"\x1bO_H", 0, 0, kScanCtrlHome},                                                                          // Home
    {"\x1bO_F", 0, 0, kScanCtrlEnd},                                                                           // End
    {"\x1bO_P", function_key(kScanShiftF1, 1), function_key(kScanAltF1, 1), function_key(kScanCtrlF1, 1)},     // F1
    {"\x1bO_Q", function_key(kScanShiftF1, 2), function_key(kScanAltF1, 2), function_key(kScanCtrlF1, 2)},     // F2
    {"\x1bO_R", function_key(kScanShiftF1, 3), function_key(kScanAltF1, 3), function_key(kScanCtrlF1, 3)},     // F3
    {"\x1bO_S", function_key(kScanShiftF1, 4), function_key(kScanAltF1, 4), function_key(kScanCtrlF1, 4)},     // F4
    {"\x1b[1;_~", 0, 0, kScanCtrlHome},                                                                        // Home
    {"\x1b[4;_~", 0, 0, kScanCtrlEnd},                                                                         // End
    {"\x1b[5;_~", 0, 0, kScanCtrlPgUp},                                                                        // PgUp
    {"\x1b[6;_~", 0, 0, kScanCtrlPgDn},                                                                        // PgDn
    {"\x1b[7;_~", 0, 0, kScanCtrlHome},                                                                        // Home
    {"\x1b[8;_~", 0, 0, kScanCtrlEnd},                                                                         // End
    {"\x1b[11;_~", function_key(kScanShiftF1, 1), function_key(kScanAltF1, 1), function_key(kScanCtrlF1, 1)},  // F1
    {"\x1b[12;_~", function_key(kScanShiftF1, 2), function_key(kScanAltF1, 2), function_key(kScanCtrlF1, 2)},  // F2
    {"\x1b[13;_~", function_key(kScanShiftF1, 3), function_key(kScanAltF1, 3), function_key(kScanCtrlF1, 3)},  // F3
    {"\x1b[14;_~", function_key(kScanShiftF1, 4), function_key(kScanAltF1, 4), function_key(kScanCtrlF1, 4)},  // F4
    {"\x1b[15;_~", function_key(kScanShiftF1, 5), function_key(kScanAltF1, 5), function_key(kScanCtrlF1, 5)},  // F5
    {"\x1b[17;_~", function_key(kScanShiftF1, 6), function_key(kScanAltF1, 6), function_key(kScanCtrlF1, 6)},  // F6
    {"\x1b[18;_~", function_key(kScanShiftF1, 7), function_key(kScanAltF1, 7), function_key(kScanCtrlF1, 7)},  // F7
    {"\x1b[19;_~", function_key(kScanShiftF1, 8), function_key(kScanAltF1, 8), function_key(kScanCtrlF1, 8)},  // F8
    {"\x1b[20;_~", function_key(kScanShiftF1, 9), function_key(kScanAltF1, 9), function_key(kScanCtrlF1, 9)},  // F9
    {"\x1b[21;_~", function_key(kScanShiftF1, 10), function_key(kScanAltF1, 10), function_key(kScanCtrlF1, 10)},  // F10
    {"\x1b[23;_~", kScanShiftF11, kScanAltF11, kScanCtrlF11},                                                     // F11
    {"\x1b[24;_~", kScanShiftF12, kScanAltF12, kScanCtrlF12},                                                     // F12
};

// VT220 keys, CSI n ~, as xterm, tmux, screen, rxvt and the Linux console
// send them; the rxvt and Linux console F13 to F20 are shifted F3 to F10.
constexpr KeyRow kVt220Keys[] = {
    {"\x1b[1~", kScanHome},                        // Home
    {"\x1b[2~", kScanIns},                         // Ins
    {"\x1b[3~", kScanDel},                         // Del
    {"\x1b[4~", kScanEnd},                         // End
    {"\x1b[5~", kScanPgUp},                        // PgUp
    {"\x1b[6~", kScanPgDn},                        // PgDn
    {"\x1b[7~", kScanHome},                        // Home
    {"\x1b[8~", kScanEnd},                         // End
    {"\x1b[11~", function_key(kScanF1, 1)},        // F1
    {"\x1b[12~", function_key(kScanF1, 2)},        // F2
    {"\x1b[13~", function_key(kScanF1, 3)},        // F3
    {"\x1b[14~", function_key(kScanF1, 4)},        // F4
    {"\x1b[15~", function_key(kScanF1, 5)},        // F5
    {"\x1b[17~", function_key(kScanF1, 6)},        // F6
    {"\x1b[18~", function_key(kScanF1, 7)},        // F7
    {"\x1b[19~", function_key(kScanF1, 8)},        // F8
    {"\x1b[20~", function_key(kScanF1, 9)},        // F9
    {"\x1b[21~", function_key(kScanF1, 10)},       // F10
    {"\x1b[23~", kScanF11},                        // F11
    {"\x1b[24~", kScanF12},                        // F12
    {"\x1b[25~", function_key(kScanShiftF1, 3)},   // Shift-F3
    {"\x1b[26~", function_key(kScanShiftF1, 4)},   // Shift-F4
    {"\x1b[28~", function_key(kScanShiftF1, 5)},   // Shift-F5
    {"\x1b[29~", function_key(kScanShiftF1, 6)},   // Shift-F6
    {"\x1b[31~", function_key(kScanShiftF1, 7)},   // Shift-F7
    {"\x1b[32~", function_key(kScanShiftF1, 8)},   // Shift-F8
    {"\x1b[33~", function_key(kScanShiftF1, 9)},   // Shift-F9
    {"\x1b[34~", function_key(kScanShiftF1, 10)},  // Shift-F10
};

// rxvt: "$" for Shift and "^" for Ctrl after a VT220 key, ESC before a key
// for Alt, SS3 c and d for Ctrl with Right and Left; and Alt as an ESC
// before xterm's own F1 to F4.
constexpr KeyRow kRxvtKeys[] = {
    {"\x1b[1^", kScanCtrlHome},                      // Ctrl-Home
    {"\x1b[4^", kScanCtrlEnd},                       // Ctrl-End
    {"\x1b[5^", kScanCtrlPgUp},                      // Ctrl-PgUp
    {"\x1b[6^", kScanCtrlPgDn},                      // Ctrl-PgDn
    {"\x1b[7^", kScanCtrlHome},                      // Ctrl-Home
    {"\x1b[8^", kScanCtrlEnd},                       // Ctrl-End
    {"\x1b\x1b[11~", function_key(kScanAltF1, 1)},   // Alt-F1
    {"\x1b[11$", function_key(kScanShiftF1, 1)},     // Shift-F1
    {"\x1b[11^", function_key(kScanCtrlF1, 1)},      // Ctrl-F1
    {"\x1b\x1b[12~", function_key(kScanAltF1, 2)},   // Alt-F2
    {"\x1b[12$", function_key(kScanShiftF1, 2)},     // Shift-F2
    {"\x1b[12^", function_key(kScanCtrlF1, 2)},      // Ctrl-F2
    {"\x1b\x1b[13~", function_key(kScanAltF1, 3)},   // Alt-F3
    {"\x1b[13$", function_key(kScanShiftF1, 3)},     // Shift-F3
    {"\x1b[13^", function_key(kScanCtrlF1, 3)},      // Ctrl-F3
    {"\x1b\x1b[14~", function_key(kScanAltF1, 4)},   // Alt-F4
    {"\x1b[14$", function_key(kScanShiftF1, 4)},     // Shift-F4
    {"\x1b[14^", function_key(kScanCtrlF1, 4)},      // Ctrl-F4
    {"\x1b\x1b[15~", function_key(kScanAltF1, 5)},   // Alt-F5
    {"\x1b[15$", function_key(kScanShiftF1, 5)},     // Shift-F5
    {"\x1b[15^", function_key(kScanCtrlF1, 5)},      // Ctrl-F5
    {"\x1b\x1b[17~", function_key(kScanAltF1, 6)},   // Alt-F6
    {"\x1b[17$", function_key(kScanShiftF1, 6)},     // Shift-F6
    {"\x1b[17^", function_key(kScanCtrlF1, 6)},      // Ctrl-F6
    {"\x1b\x1b[18~", function_key(kScanAltF1, 7)},   // Alt-F7
    {"\x1b[18$", function_key(kScanShiftF1, 7)},     // Shift-F7
    {"\x1b[18^", function_key(kScanCtrlF1, 7)},      // Ctrl-F7
    {"\x1b\x1b[19~", function_key(kScanAltF1, 8)},   // Alt-F8
    {"\x1b[19$", function_key(kScanShiftF1, 8)},     // Shift-F8
    {"\x1b[19^", function_key(kScanCtrlF1, 8)},      // Ctrl-F8
    {"\x1b\x1b[20~", function_key(kScanAltF1, 9)},   // Alt-F9
    {"\x1b[20$", function_key(kScanShiftF1, 9)},     // Shift-F9
    {"\x1b[20^", function_key(kScanCtrlF1, 9)},      // Ctrl-F9
    {"\x1b\x1b[21~", function_key(kScanAltF1, 10)},  // Alt-F10
    {"\x1b[21$", function_key(kScanShiftF1, 10)},    // Shift-F10
    {"\x1b[21^", function_key(kScanCtrlF1, 10)},     // Ctrl-F10
    {"\x1b\x1b[23~", kScanAltF11},                   // Alt-F11
    {"\x1b[23$", kScanShiftF11},                     // Shift-F11
    {"\x1b[23^", kScanCtrlF11},                      // Ctrl-F11
    {"\x1b\x1b[24~", kScanAltF12},                   // Alt-F12
    {"\x1b[24$", kScanShiftF12},                     // Shift-F12
    {"\x1b[24^", kScanCtrlF12},                      // Ctrl-F12
    {"\x1bOc", kScanCtrlRight},                      // Ctrl-Right
    {"\x1bOd", kScanCtrlLeft},                       // Ctrl-Left
    {"\x1b\x1bOP", function_key(kScanAltF1, 1)},     // Alt-F1
    {"\x1b\x1bOQ", function_key(kScanAltF1, 2)},     // Alt-F2
    {"\x1b\x1bOR", function_key(kScanAltF1, 3)},     // Alt-F3
    {"\x1b\x1bOS", function_key(kScanAltF1, 4)},     // Alt-F4
};

// The keypad in application mode, VT100 style (xterm, rxvt): the keys
// around 5 are the grey keys' twins.
constexpr KeyRow kKeypadKeys[] = {
    {"\x1bOw", kScanHome},   // Home
    {"\x1bOy", kScanPgUp},   // PgUp
    {"\x1bOq", kScanEnd},    // End
    {"\x1bOs", kScanPgDn},   // PgDn
    {"\x1bOx", kScanUp},     // Up
    {"\x1bOt", kScanLeft},   // Left
    {"\x1bOv", kScanRight},  // Right
    {"\x1bOr", kScanDown},   // Down
};

// The Linux console: F1 to F5, and ESC Tab for Shift-Tab.
constexpr KeyRow kLinuxKeys[] = {
    {"\x1b[[A", function_key(kScanF1, 1)},  // F1
    {"\x1b[[B", function_key(kScanF1, 2)},  // F2
    {"\x1b[[C", function_key(kScanF1, 3)},  // F3
    {"\x1b[[D", function_key(kScanF1, 4)},  // F4
    {"\x1b[[E", function_key(kScanF1, 5)},  // F5
    {"\x1b\t", kScanShiftTab},              // Shift-Tab
};

std::string extended(int scan) { return std::string(1, '\0') + char(scan); }

using Table = std::map<std::string, std::string, std::less<>>;

Table build_table() {
  Table t;
  auto add_rows = [&t](const KeyRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) t.emplace(rows[i].sequence, extended(rows[i].scan));
  };
  add_rows(kXtermKeys, std::size(kXtermKeys));
  add_rows(kVt220Keys, std::size(kVt220Keys));
  add_rows(kRxvtKeys, std::size(kRxvtKeys));
  add_rows(kKeypadKeys, std::size(kKeypadKeys));
  add_rows(kLinuxKeys, std::size(kLinuxKeys));
  // The templates, expanded once.
  for (const ModifiedRow& row : kXtermModified) {
    std::string sequence = row.sequence;
    size_t at = sequence.find('_');
    for (auto [parameter, scan] : {std::pair{'2', row.shift}, {'3', row.alt}, {'5', row.ctrl}}) {
      if (scan == 0) continue;
      sequence[at] = parameter;
      t.emplace(sequence, extended(scan));
    }
  }
  // The keypad's Enter is Enter.
  t.emplace("\x1bOM", "\r");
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
  } kRows[] = {
      {"qwertyuiop", kScanAltQ}, {"asdfghjkl", kScanAltA}, {"zxcvbnm", kScanAltZ}, {"1234567890-=", kScanAlt1}};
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
    while (i < bytes.size() && in(bytes[i], 0x30, 0x3f)) ++i;                     // parameters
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
  return 2;                                            // Alt and one key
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
  // A character still arriving is waited for; a broken one is dropped up to
  // the byte that could not continue it, so a key typed after it is kept.
  text::Utf8Read read = text::utf8_read(bytes, 0);
  if (read.kind == text::Utf8Read::kUnfinished) return {};
  if (read.kind == text::Utf8Read::kBroken) return {read.length, ""};
  int byte = text::cp437_from_unicode(read.code_point);
  return {read.length, byte < 0 ? "" : std::string(1, char(byte))};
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
