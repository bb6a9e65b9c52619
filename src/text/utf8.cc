/*
 * Converts between UTF-8 bytes and code points. The reader takes the length from the lead byte and
 * gathers six bits from each byte after it; the decoder reduces its three outcomes to a length or
 * 0.
 */
#include "text/utf8.h"

namespace text {

Utf8Read utf8_read(std::string_view bytes, size_t at) {
  unsigned char lead = static_cast<unsigned char>(bytes[at]);
  // C0 and C1 could only start overlong forms, and F5 and up only values past 10FFFF, so they get
  // 0, as do stray continuation bytes.
  size_t length = lead < 0x80                   ? 1
                  : lead >= 0xc2 && lead < 0xe0 ? 2
                  : lead >= 0xe0 && lead < 0xf0 ? 3
                  : lead >= 0xf0 && lead < 0xf5 ? 4
                                                : 0;
  if (length == 0) return {Utf8Read::kBroken, 1, 0};
  // Keeps the lead's payload: for E2 82 AC the mask is 0F, and 2, 02 and 2C join to 20AC.
  char32_t c = length == 1 ? lead : lead & (0xff >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    // Every byte that has come is looked at before waiting for the rest.
    if (at + i == bytes.size()) return {Utf8Read::kUnfinished, i, 0};
    unsigned char next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xc0) != 0x80) return {Utf8Read::kBroken, i, 0};
    c = c << 6 | (next & 0x3f);
  }
  return {Utf8Read::kCharacter, length, c};
}

size_t utf8_decode(std::string_view bytes, size_t at, char32_t& c) {
  Utf8Read read = utf8_read(bytes, at);
  if (read.kind != Utf8Read::kCharacter) return 0;
  c = read.code_point;
  return read.length;
}

void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xc0 | c >> 6);
    out += char(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    // 20AC gives E2 82 AC, the bytes utf8_read joins back.
    out += char(0xe0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3f));
    out += char(0x80 | (c & 0x3f));
  } else {
    out += char(0xf0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3f));
    out += char(0x80 | (c >> 6 & 0x3f));
    out += char(0x80 | (c & 0x3f));
  }
}

}  // namespace text
