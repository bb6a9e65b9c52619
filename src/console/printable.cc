#include "console/printable.h"

#include <cstdio>

namespace console {
namespace {

// The length of the well-formed UTF-8 character at `at` that is no control,
// or 0.
size_t utf8_character(std::string_view bytes, size_t at) {
  unsigned char lead = static_cast<unsigned char>(bytes[at]);
  size_t length = lead >= 0xc2 && lead < 0xe0   ? 2
                  : lead >= 0xe0 && lead < 0xf0 ? 3
                  : lead >= 0xf0 && lead < 0xf5 ? 4
                                                : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(bytes[at + i]) & 0xc0) != 0x80) return 0;
  // U+0080 to U+009F are the C1 controls.
  if (lead == 0xc2 && static_cast<unsigned char>(bytes[at + 1]) < 0xa0) return 0;
  return length;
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
