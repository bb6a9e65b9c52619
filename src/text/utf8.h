// UTF-8, as host names and terminals carry it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// What the bytes at a place hold: a whole character, the start of one whose
// other bytes have not come yet, or bytes that are no character.
struct Utf8Read {
  enum Kind { kCharacter, kUnfinished, kBroken } kind = kBroken;
  size_t length = 0;  // the character's bytes; for broken ones, the bytes to drop
  char32_t code_point = 0;
};

// Reads the character at `at`. A broken one drops the bytes up to the one
// that could not continue it, so what follows is read on its own.
Utf8Read utf8_read(std::string_view bytes, size_t at);

// The length (1 to 4) of the well-formed UTF-8 character at `at`, with its
// code point in `c`; 0 when the bytes there are none (or not all there).
size_t utf8_decode(std::string_view bytes, size_t at, char32_t& c);

// Appends the UTF-8 bytes of `c`.
void utf8_append(std::string& out, char32_t c);

}  // namespace text
