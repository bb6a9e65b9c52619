// Code page 437 on the terminal: what each byte shows as there.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/cp437.h"

namespace console {

using host::cp437_from_unicode;
using host::cp437_glyph_utf8;
using host::cp437_to_unicode;

// What each code page 437 byte shows as on a terminal, in its own set.
using GlyphTable = std::array<std::string, 256>;

// Every glyph as UTF-8.
GlyphTable utf8_glyph_table();

// Whether a glyph's bytes in the terminal's set may be sent as they are:
// no control byte, and outside UTF-8 no byte from 80h to 9Fh, which are
// controls (C1) there. Anything else would act on the terminal, not show.
bool safe_to_show(std::string_view glyph, bool utf8);

}  // namespace console
