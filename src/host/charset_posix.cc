/*
 * Converts single characters through the C library's current LC_CTYPE locale, so setlocale must
 * run first; each call starts from a fresh shift state.
 */
#include <langinfo.h>
#include <limits.h>
#include <string.h>
#include <wchar.h>

#include "host/charset.h"

namespace host {

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

std::string locale_encode(char32_t c) {
  if (c > 0x10ffff || wcwidth(wchar_t(c)) != 1) return "";
  char bytes[MB_LEN_MAX];
  mbstate_t state{};
  size_t n = wcrtomb(bytes, wchar_t(c), &state);
  if (n == size_t(-1) || n == 0) return "";
  return std::string(bytes, n);
}

long locale_decode(unsigned char byte) {
  wchar_t c = 0;
  mbstate_t state{};
  char text = char(byte);
  size_t n = mbrtowc(&c, &text, 1, &state);
  // The lead byte of a longer sequence returns size_t(-2): in UTF-8, 0xC3 gives -1.
  return n == 1 ? long(c) : -1;
}

}  // namespace host
