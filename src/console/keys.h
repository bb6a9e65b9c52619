// The key decoder: turns the bytes a terminal sends into PC key texts. Pure
// code; the caller owns the bytes and the clock, and says when the short
// wait after a lone ESC has passed.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// What the bytes 80h to FFh stand for when typed in a character set other
// than UTF-8: the code page 437 byte of the same character, or -1 when code
// page 437 has none.
using HighBytes = std::array<short, 128>;

struct KeyDecoderSetup {
  unsigned char erase = 127;              // the terminal's erase character
  bool utf8 = false;                      // typed text arrives as UTF-8
  const HighBytes* high_bytes = nullptr;  // else: nullptr takes them as they are
};

struct Decoded {
  size_t consumed = 0;  // 0: the event is not complete yet, wait for more
  std::string text;     // its key text; empty when the event is dropped
};

// Decodes the first key event of `bytes`. With `idle` set no more bytes of
// this event will come: a lone ESC is then the Esc key, and an incomplete
// sequence is dropped.
Decoded decode_key(std::string_view bytes, const KeyDecoderSetup& setup, bool idle);

// How long a lone ESC waits for the rest of a sequence.
inline constexpr int kEscapeWaitMs = 35;

}  // namespace console
