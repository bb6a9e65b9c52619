// UTF-8, as host names and terminals carry it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The length (1 to 4) of the well-formed UTF-8 character at `at`, with its
// code point in `c`; 0 when the bytes there are none.
size_t utf8_decode(std::string_view bytes, size_t at, char32_t& c);

// Appends the UTF-8 bytes of `c`.
void utf8_append(std::string& out, char32_t c);

}  // namespace text
