/*
 * Converts between code page 437 bytes and Unicode, with one table of UTF-8 glyphs as the only
 * source for both directions. Going out, a byte indexes the table and its glyph is returned as it
 * is or decoded to a code point; coming back, the table is searched for the code point. A changed
 * entry therefore alters the drawn glyphs and both conversions together. A separate check tells
 * whether a glyph's bytes could act on a terminal as controls.
 */
#include "console/cp437.h"

#include <array>

namespace console {
namespace {

// Indexed by byte; the first 32 are the PC's glyphs for the control codes.
constexpr std::array<std::string_view, 256> kGlyphs = {
    "\x20", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",  // 00
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",  // 08
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",  // 10
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",  // 18
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30
    "8", "9", ":", ";", "<", "=", ">", "\?",  // 38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70
    "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",  // 78
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",  // 80
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",  // 88
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",  // 90
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",  // 98
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",  // A0
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",  // A8
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",  // B0
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",  // B8
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",  // C0
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",  // C8
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",  // D0
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",  // D8
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",  // E0
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",  // E8
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",  // F0
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",  // F8
};

// Handles sequences of one to three bytes, the longest the table holds, and validates nothing: an
// empty, truncated or four-byte sequence must not be passed. For "\xe2\x98\xba" the parts are
// 0x2000, 0x600 and 0x3A, which give U+263A.
char32_t decode_utf8(std::string_view g) {
  auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(g[i])); };
  if (byte(0) < 0x80) return byte(0);
  // Two bytes carry 5 + 6 bits: "\xc3\x87" gives 0xC0 | 0x07, U+00C7.
  if (byte(0) < 0xE0) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

}  // namespace

// The view points into string literals, so it stays valid for the whole run and the caller owns
// nothing.
std::string_view cp437_glyph_utf8(unsigned char byte) { return kGlyphs[byte]; }

// Bytes below 32 give the code points of their pictures, not control codes, and byte 0 gives a
// space, so 0 and 32 both map to U+0020.
char32_t cp437_to_unicode(unsigned char byte) { return decode_utf8(kGlyphs[byte]); }

GlyphTable utf8_glyph_table() {
  GlyphTable table;
  for (int b = 0; b < 256; ++b) table[size_t(b)] = std::string(kGlyphs[size_t(b)]);
  return table;
}

// The answer depends on the encoding the bytes are sent in: "\xc3\x87" passes as UTF-8 but fails
// otherwise, because 0x87 on its own is then a C1 control. An empty glyph fails too, as it would
// leave its cell undrawn.
bool safe_to_show(std::string_view glyph, bool utf8) {
  if (glyph.empty()) return false;
  for (unsigned char c : glyph) {
    if (c < 0x20 || c == 0x7f) return false;
    // In UTF-8 these values also occur as continuation bytes, so they can be refused only for
    // single-byte sets, where 0x9b, for one, can start a control sequence.
    if (!utf8 && c >= 0x80 && c <= 0x9f) return false;
  }
  return true;
}

// Returns the byte, or -1 when the code page lacks the character; callers must test for -1 before
// narrowing the result to a byte. U+00E9 is found at 0x82.
int cp437_from_unicode(char32_t code_point) {
  // Printable ASCII has the same value in both sets, which spares the search. 127 is left out
  // because byte 127 shows U+2302, so code point 127 ends as -1, as do those below 32.
  if (code_point >= 32 && code_point < 127) return int(code_point);
  // Byte 0 is skipped since its entry is just another space, and U+0020 has already been answered
  // with 32.
  for (int b = 1; b < 256; ++b)
    if (decode_utf8(kGlyphs[b]) == code_point) return b;
  return -1;
}

}  // namespace console
