// The character set of the user's locale: what the terminal can show and
// what its keys send, for a terminal that does not speak UTF-8.
#pragma once

#include <string>

namespace host {

// Whether the locale's character set is UTF-8.
bool locale_is_utf8();

// The bytes of `c` in the locale's set when it is shown in one column;
// empty when the set has no such character.
std::string locale_encode(char32_t c);

// The character one byte stands for in the locale's set, or -1 when it
// stands for none on its own.
long locale_decode(unsigned char byte);

}  // namespace host
