// The PC character set (code page 437) and its Unicode glyphs.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace console {

// What each code page 437 byte shows as on a terminal, in its own set.
using GlyphTable = std::array<std::string, 256>;

// The UTF-8 text of the glyph the PC draws for `byte`. Code 0 draws blank.
std::string_view cp437_glyph_utf8(unsigned char byte);

// The Unicode character of the glyph the PC draws for `byte`.
char32_t cp437_to_unicode(unsigned char byte);

// The code page 437 byte whose glyph is the Unicode character `code_point`,
// or -1 when it has none.
int cp437_from_unicode(char32_t code_point);

// Every glyph as UTF-8.
GlyphTable utf8_glyph_table();

// Whether a glyph's bytes in the terminal's set may be sent as they are:
// no control byte, and outside UTF-8 no byte from 80h to 9Fh, which are
// controls (C1) there. Anything else would act on the terminal, not show.
bool safe_to_show(std::string_view glyph, bool utf8);

}  // namespace console
