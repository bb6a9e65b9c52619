#include "console/keys.h"
#include "console/pc_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

using namespace std::string_view_literals;

std::string ext(int scan) { return std::string(1, '\0') + char(scan); }

// Every key event in `bytes`, taken as the keyboard takes them: an event
// that is not complete waits, and once nothing more comes it is decoded as
// a key that stands alone.
std::vector<std::string> decode_all(std::string_view bytes, const KeyDecoderSetup& setup = {}) {
  std::vector<std::string> keys;
  while (!bytes.empty()) {
    Decoded d = decode_key(bytes, setup, false);
    if (d.consumed == 0) d = decode_key(bytes, setup, true);
    if (d.consumed == 0 || d.consumed > bytes.size()) {
      ADD_FAILURE() << "no progress with " << bytes.size() << " bytes left";
      break;
    }
    if (!d.text.empty()) keys.push_back(d.text);
    bytes.remove_prefix(d.consumed);
  }
  return keys;
}

struct KeyCase {
  const char* name;
  std::string_view bytes;
  std::string text;
};

// Complete sequences and the PC key each stands for, by the terminal that
// sends it.
const KeyCase kSequences[] = {
    // xterm; tmux and screen pass these on.
    {"xterm_f1", "\x1bOP", ext(function_key(kScanF1, 1))},
    {"xterm_f4", "\x1bOS", ext(function_key(kScanF1, 4))},
    {"xterm_f5", "\x1b[15~", ext(function_key(kScanF1, 5))},
    {"xterm_f6", "\x1b[17~", ext(function_key(kScanF1, 6))},
    {"xterm_f10", "\x1b[21~", ext(function_key(kScanF1, 10))},
    {"xterm_f11", "\x1b[23~", ext(kScanF11)},
    {"xterm_f12", "\x1b[24~", ext(kScanF12)},
    {"xterm_shift_f1", "\x1b[1;2P", ext(function_key(kScanShiftF1, 1))},
    {"xterm_shift_f5", "\x1b[15;2~", ext(function_key(kScanShiftF1, 5))},
    {"xterm_shift_f10", "\x1b[21;2~", ext(function_key(kScanShiftF1, 10))},
    {"xterm_shift_f11", "\x1b[23;2~", ext(kScanShiftF11)},
    {"xterm_shift_f12", "\x1b[24;2~", ext(kScanShiftF12)},
    {"xterm_ctrl_f1", "\x1b[1;5P", ext(function_key(kScanCtrlF1, 1))},
    {"xterm_ctrl_f4", "\x1b[1;5S", ext(function_key(kScanCtrlF1, 4))},
    {"xterm_ctrl_f10", "\x1b[21;5~", ext(function_key(kScanCtrlF1, 10))},
    {"xterm_ctrl_f11", "\x1b[23;5~", ext(kScanCtrlF11)},
    {"xterm_ctrl_f12", "\x1b[24;5~", ext(kScanCtrlF12)},
    {"xterm_alt_f1", "\x1b[1;3P", ext(function_key(kScanAltF1, 1))},
    {"xterm_alt_f10", "\x1b[21;3~", ext(function_key(kScanAltF1, 10))},
    {"xterm_alt_f11", "\x1b[23;3~", ext(kScanAltF11)},
    {"xterm_alt_f12", "\x1b[24;3~", ext(kScanAltF12)},
    {"old_xterm_shift_f1", "\x1bO2P", ext(function_key(kScanShiftF1, 1))},
    {"cursor_up", "\x1b[A", ext(kScanUp)},
    {"cursor_down", "\x1b[B", ext(kScanDown)},
    {"cursor_right", "\x1b[C", ext(kScanRight)},
    {"cursor_left", "\x1b[D", ext(kScanLeft)},
    {"xterm_home", "\x1b[H", ext(kScanHome)},
    {"xterm_end", "\x1b[F", ext(kScanEnd)},
    {"application_up", "\x1bOA", ext(kScanUp)},
    {"application_left", "\x1bOD", ext(kScanLeft)},
    {"application_home", "\x1bOH", ext(kScanHome)},
    {"application_end", "\x1bOF", ext(kScanEnd)},
    {"xterm_ctrl_left", "\x1b[1;5D", ext(kScanCtrlLeft)},
    {"xterm_ctrl_right", "\x1b[1;5C", ext(kScanCtrlRight)},
    {"xterm_ctrl_home", "\x1b[1;5H", ext(kScanCtrlHome)},
    {"xterm_ctrl_end", "\x1b[1;5F", ext(kScanCtrlEnd)},
    {"xterm_ctrl_page_up", "\x1b[5;5~", ext(kScanCtrlPgUp)},
    {"xterm_ctrl_page_down", "\x1b[6;5~", ext(kScanCtrlPgDn)},
    {"shift_tab", "\x1b[Z", ext(kScanShiftTab)},
    // VT220 editing keys and function keys (rxvt sends F1 to F4 this way).
    {"vt220_home", "\x1b[1~", ext(kScanHome)},
    {"vt220_insert", "\x1b[2~", ext(kScanIns)},
    {"vt220_delete", "\x1b[3~", ext(kScanDel)},
    {"vt220_end", "\x1b[4~", ext(kScanEnd)},
    {"vt220_page_up", "\x1b[5~", ext(kScanPgUp)},
    {"vt220_page_down", "\x1b[6~", ext(kScanPgDn)},
    {"vt220_f1", "\x1b[11~", ext(function_key(kScanF1, 1))},
    {"vt220_f4", "\x1b[14~", ext(function_key(kScanF1, 4))},
    // Linux console.
    {"linux_f1", "\x1b[[A", ext(function_key(kScanF1, 1))},
    {"linux_f5", "\x1b[[E", ext(function_key(kScanF1, 5))},
    {"linux_shift_tab", "\x1b\t", ext(kScanShiftTab)},
    {"linux_shift_f3", "\x1b[25~", ext(function_key(kScanShiftF1, 3))},
    {"linux_shift_f4", "\x1b[26~", ext(function_key(kScanShiftF1, 4))},
    {"linux_shift_f5", "\x1b[28~", ext(function_key(kScanShiftF1, 5))},
    {"linux_shift_f10", "\x1b[34~", ext(function_key(kScanShiftF1, 10))},
    // rxvt.
    {"rxvt_home", "\x1b[7~", ext(kScanHome)},
    {"rxvt_end", "\x1b[8~", ext(kScanEnd)},
    {"rxvt_shift_f11", "\x1b[23$", ext(kScanShiftF11)},
    {"rxvt_shift_f12", "\x1b[24$", ext(kScanShiftF12)},
    {"rxvt_ctrl_f1", "\x1b[11^", ext(function_key(kScanCtrlF1, 1))},
    {"rxvt_ctrl_f12", "\x1b[24^", ext(kScanCtrlF12)},
    {"rxvt_ctrl_home", "\x1b[7^", ext(kScanCtrlHome)},
    {"rxvt_ctrl_end", "\x1b[8^", ext(kScanCtrlEnd)},
    {"rxvt_ctrl_page_up", "\x1b[5^", ext(kScanCtrlPgUp)},
    {"rxvt_ctrl_page_down", "\x1b[6^", ext(kScanCtrlPgDn)},
    {"rxvt_ctrl_left", "\x1bOd", ext(kScanCtrlLeft)},
    {"rxvt_ctrl_right", "\x1bOc", ext(kScanCtrlRight)},
    {"rxvt_alt_f1", "\x1b\x1b[11~", ext(function_key(kScanAltF1, 1))},
    {"rxvt_alt_f10", "\x1b\x1b[21~", ext(function_key(kScanAltF1, 10))},
    {"rxvt_alt_f12", "\x1b\x1b[24~", ext(kScanAltF12)},
    // The keypad in application mode.
    {"keypad_home", "\x1bOw", ext(kScanHome)},
    {"keypad_page_up", "\x1bOy", ext(kScanPgUp)},
    {"keypad_end", "\x1bOq", ext(kScanEnd)},
    {"keypad_page_down", "\x1bOs", ext(kScanPgDn)},
    {"keypad_up", "\x1bOx", ext(kScanUp)},
    {"keypad_down", "\x1bOr", ext(kScanDown)},
    {"keypad_enter", "\x1bOM", "\r"},
    // Alt with a letter or a digit: ESC and the key.
    {"alt_a", "\033a", ext(kScanAltA)},
    {"alt_shift_a", "\033A", ext(kScanAltA)},
    {"alt_s", "\x1bs", ext(kScanAltA + 1)},
    {"alt_q", "\x1bq", ext(kScanAltQ)},
    {"alt_p", "\x1bp", ext(kScanAltQ + 9)},
    {"alt_l", "\x1bl", ext(kScanAltA + 8)},
    {"alt_z", "\x1bz", ext(kScanAltZ)},
    {"alt_m", "\x1bm", ext(kScanAltZ + 6)},
    {"alt_o", "\x1bo", ext(kScanAltQ + 8)},
    {"alt_1", "\0331", ext(kScanAlt1)},
    {"alt_9", "\0339", ext(kScanAlt1 + 8)},
    {"alt_0", "\0330", ext(kScanAlt1 + 9)},
    {"alt_minus", "\x1b-", ext(kScanAlt1 + 10)},
    {"alt_equals", "\x1b=", ext(kScanAlt1 + 11)},
    // Ctrl-2 is the NUL byte.
    {"ctrl_2", "\0"sv, ext(kScanCtrl2)},
};

TEST(KnownSequence, DecodesWholeWithoutWaiting) {
  for (const KeyCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    Decoded d = decode_key(c.bytes, {}, false);
    EXPECT_EQ(d.consumed, c.bytes.size());
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(KnownSequence, LeavesTheNextKeyAlone) {
  for (const KeyCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    std::string bytes = std::string(c.bytes) + "\x1b[A" + "k";
    EXPECT_EQ(decode_all(bytes), (std::vector<std::string>{c.text, ext(kScanUp), "k"}));
  }
}

// A sequence read in pieces waits for the rest; if the rest never comes,
// the piece is dropped and none of it is typed.
TEST(KnownSequence, EveryPieceWaitsAndATornOneIsDropped) {
  for (const KeyCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    for (size_t n = 2; n < c.bytes.size(); ++n) {
      std::string_view piece = c.bytes.substr(0, n);
      EXPECT_EQ(decode_key(piece, {}, false).consumed, 0u) << n << " bytes";
      if (n < 3) continue;  // ESC and one byte is Alt with that key
      Decoded torn = decode_key(piece, {}, true);
      EXPECT_EQ(torn.consumed, n) << n << " bytes";
      EXPECT_EQ(torn.text, "") << n << " bytes";
    }
  }
}

// Sequences for keys the PC has no code for, or that are not keys at all.
// Each is dropped whole; the key typed after it comes through.
const KeyCase kUnlisted[] = {
    {"xterm_ctrl_up", "\x1b[1;5A", ""},
    {"xterm_shift_up", "\x1b[1;2A", ""},
    {"xterm_alt_home", "\x1b[1;3H", ""},
    {"xterm_ctrl_shift_f1", "\x1b[1;6P", ""},
    {"xterm_ctrl_alt_f5", "\x1b[15;7~", ""},
    {"xterm_meta_f1", "\x1b[1;9P", ""},
    {"xterm_ctrl_insert", "\x1b[2;5~", ""},
    {"xterm_keypad_5", "\x1b[E", ""},
    {"application_keypad_5", "\x1bOE", ""},
    {"application_keypad_plus", "\x1bOk", ""},
    {"linux_keypad_5", "\x1b[G", ""},
    {"rxvt_shift_up", "\x1b[a", ""},
    {"rxvt_ctrl_up", "\x1bOa", ""},
    {"rxvt_ctrl_shift_insert", "\x1b[2@", ""},
    {"rxvt_alt_up", "\x1b\x1b[A", ""},
    {"rxvt_alt_shift_f3", "\x1b\x1b[25~", ""},
    {"unknown_vt220_number", "\x1b[99~", ""},
    {"modify_other_keys_ctrl_enter", "\x1b[27;5;13~", ""},
    {"csi_u_ctrl_enter", "\x1b[13;5u", ""},
    {"bracketed_paste_start", "\x1b[200~", ""},
    {"device_attributes_reply", "\x1b[?64;1;2c", ""},
    {"alt_exclamation", "\x1b!", ""},
    {"alt_enter", "\x1b\r", ""},
};

TEST(UnlistedSequence, IsDroppedWhole) {
  for (const KeyCase& c : kUnlisted) {
    SCOPED_TRACE(c.name);
    std::string bytes = std::string(c.bytes) + "x";
    EXPECT_EQ(decode_all(bytes), std::vector<std::string>{"x"});
  }
}

// Ordinary keys: one byte, one character, case unchanged.
const KeyCase kOrdinary[] = {
    {"letter", "a", "a"},
    {"capital", "Q", "Q"},
    {"digit", "7", "7"},
    {"enter", "\r", "\r"},
    {"tab", "\t", "\t"},
    {"ctrl_a", "\x01", "\x01"},
    {"ctrl_c", "\x03", "\x03"},
    {"ctrl_l", "\x0c", "\x0c"},
    {"ctrl_z", "\x1a", "\x1a"},
    {"erase_is_backspace", "\x7f", "\b"},
    {"ctrl_h_is_backspace", "\b", "\b"},
    {"high_byte_without_utf8", "\x82", "\x82"},
};

TEST(OrdinaryKey, IsOneCharacter) {
  for (const KeyCase& c : kOrdinary) {
    SCOPED_TRACE(c.name);
    Decoded d = decode_key(c.bytes, {}, false);
    EXPECT_EQ(d.consumed, 1u);
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(KeyDecoder, TheTerminalsEraseCharacterIsBackspace) {
  KeyDecoderSetup ctrl_h_erase{8, false};
  EXPECT_EQ(decode_all("\b\x7f", ctrl_h_erase), (std::vector<std::string>{"\b", "\b"}));
  KeyDecoderSetup odd_erase{0x17, false};  // stty erase ^W
  EXPECT_EQ(decode_all("\x17\x7f", odd_erase), (std::vector<std::string>{"\b", "\b"}));
}

TEST(KeyDecoder, LoneEscapeWaitsThenIsEsc) {
  EXPECT_EQ(decode_key("\x1b", {}, false).consumed, 0u);
  Decoded d = decode_key("\x1b", {}, true);
  EXPECT_EQ(d.consumed, 1u);
  EXPECT_EQ(d.text, "\x1b");
}

TEST(KeyDecoder, EscapeTwiceIsTwoEscs) {
  EXPECT_EQ(decode_all("\x1b\x1b"), (std::vector<std::string>{"\x1b", "\x1b"}));
  EXPECT_EQ(decode_all("\x1b\x1b\x1b"), (std::vector<std::string>{"\x1b", "\x1b", "\x1b"}));
}

TEST(KeyDecoder, EscapeBeforeAltWithAKeyIsEsc) {
  EXPECT_EQ(decode_all("\x1b\x1bx"), (std::vector<std::string>{"\x1b", ext(kScanAltZ + 1)}));
}

// ESC O and ESC [ are also the start of SS3 and CSI: alone, they are Alt
// with that key, as Alt-Shift-O is Alt-O on the PC.
TEST(KeyDecoder, EscapeAndIntroducerAloneIsAltWithThatKey) {
  EXPECT_EQ(decode_key("\x1bO", {}, false).consumed, 0u);
  EXPECT_EQ(decode_all("\x1bO"), std::vector<std::string>{ext(kScanAltQ + 8)});
  EXPECT_EQ(decode_all("\x1b["), std::vector<std::string>{});
}

// A sequence cut off by a byte that cannot belong to it is dropped up to
// that byte, which is then a key of its own.
TEST(KeyDecoder, CutOffSequenceKeepsTheKeyThatCutIt) {
  EXPECT_EQ(decode_all("\x1b[12\rx"), (std::vector<std::string>{"\r", "x"}));
  EXPECT_EQ(decode_all("\x1bO\x1b[B"), (std::vector<std::string>{ext(kScanAltQ + 8), ext(kScanDown)}));
  EXPECT_EQ(decode_all("\x1b[[\x1b[B"), (std::vector<std::string>{ext(kScanDown)}));
}

TEST(KeyDecoder, TypedAheadKeysComeOneAtATime) {
  std::string bytes = "y\x1b[A\x7f\x1bOP\r";
  bytes += '\0';
  EXPECT_EQ(decode_all(bytes),
            (std::vector<std::string>{"y", ext(kScanUp), "\b", ext(function_key(kScanF1, 1)), "\r", ext(kScanCtrl2)}));
}

TEST(KeyDecoder, Utf8TextBecomesPcCharacters) {
  KeyDecoderSetup utf8{127, true};
  EXPECT_EQ(decode_all("\xc3\xa9", utf8), std::vector<std::string>{"\x82"});            // é
  EXPECT_EQ(decode_all("\xe2\x96\x91", utf8), std::vector<std::string>{"\xb0"});        // light shade
  EXPECT_EQ(decode_all("a\342\202\254b", utf8), (std::vector<std::string>{"a", "b"}));  // no euro sign
}

TEST(KeyDecoder, Utf8CharacterInPiecesWaits) {
  KeyDecoderSetup utf8{127, true};
  EXPECT_EQ(decode_key("\xe2\x96", utf8, false).consumed, 0u);
  Decoded torn = decode_key("\xe2\x96", utf8, true);
  EXPECT_EQ(torn.consumed, 2u);
  EXPECT_EQ(torn.text, "");
}

TEST(KeyDecoder, BrokenUtf8IsDroppedNotTyped) {
  KeyDecoderSetup utf8{127, true};
  EXPECT_EQ(decode_all("\xa9x", utf8), std::vector<std::string>{"x"});          // stray continuation
  EXPECT_EQ(decode_all("\xc3x", utf8), std::vector<std::string>{"x"});          // lead without its tail
  EXPECT_EQ(decode_all("\xe9x", utf8), std::vector<std::string>{"x"});          // a three-byte lead cut short
  EXPECT_EQ(decode_all("\x1b\xc3\xa9x", utf8), std::vector<std::string>{"x"});  // Alt with a non-key
  // F5 to F7 lead no character (past U+10FFFF): the bytes after are keys of
  // their own, as host names and printed text read them too.
  EXPECT_EQ(decode_all("\xf5\x80\x80\x80x", utf8), std::vector<std::string>{"x"});
  EXPECT_EQ(decode_key("\xf5\x80", utf8, false).consumed, 1u);
}

}  // namespace
}  // namespace console
