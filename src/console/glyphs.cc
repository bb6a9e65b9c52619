/*
 * Builds the UTF-8 glyph table and refuses glyphs that are empty or hold control bytes.
 */
#include "console/glyphs.h"

namespace console {

GlyphTable utf8_glyph_table() {
  GlyphTable table;
  for (int b = 0; b < 256; ++b) table[size_t(b)] = std::string(text::cp437_glyph_utf8(static_cast<unsigned char>(b)));
  return table;
}

bool safe_to_show(std::string_view glyph, bool utf8) {
  if (glyph.empty()) return false;
  for (unsigned char c : glyph) {
    if (c < 0x20 || c == 0x7f) return false;
    // UTF-8 uses these values as continuation bytes, so they pass there.
    if (!utf8 && c >= 0x80 && c <= 0x9f) return false;
  }
  return true;
}

}  // namespace console
