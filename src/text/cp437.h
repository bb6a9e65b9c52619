// The PC character set (code page 437) and the Unicode characters of its
// glyphs. Shared by the screen, the keys and the host file names.
#pragma once

#include <string_view>

namespace text {

// The UTF-8 text of the glyph the PC draws for `byte`. Code 0 draws blank.
std::string_view cp437_glyph_utf8(unsigned char byte);

// The Unicode character of the glyph the PC draws for `byte`.
char32_t cp437_to_unicode(unsigned char byte);

// The code page 437 byte whose glyph is the Unicode character `code_point`,
// or -1 when it has none.
int cp437_from_unicode(char32_t code_point);

}  // namespace text
