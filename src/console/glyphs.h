// Code page 437 on the terminal: what each byte shows as there, and which
// of those bytes may be sent at all.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "text/cp437.h"

namespace console {

// What each code page 437 byte shows as on a terminal, in its own set.
using GlyphTable = std::array<std::string, 256>;

// Every glyph as UTF-8.
GlyphTable utf8_glyph_table();

// Whether a glyph's bytes in the terminal's set may be sent as they are:
// no control byte, and outside UTF-8 no byte from 80h to 9Fh, which are
// controls (C1) there. Anything else would act on the terminal, not show.
bool safe_to_show(std::string_view glyph, bool utf8);

}  // namespace console
