#include "console/printable.h"

#include <cstdio>

#include "text/utf8.h"

namespace console {
namespace {

// The length of the well-formed UTF-8 character at `at` that is no control,
// or 0.
size_t utf8_character(std::string_view bytes, size_t at) {
  char32_t c = 0;
  size_t length = text::utf8_decode(bytes, at, c);
  // U+0080 to U+009F are the C1 controls.
  return length >= 2 && !(c >= 0x80 && c < 0xa0) ? length : 0;
}

}  // namespace

std::string printable(std::string_view bytes, bool keep_utf8) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
      ++i;
      continue;
    }
    if (size_t length = keep_utf8 ? utf8_character(bytes, i) : 0) {
      out += bytes.substr(i, length);
      i += length;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", c);
    out += hex;
    ++i;
  }
  return out;
}

}  // namespace console
