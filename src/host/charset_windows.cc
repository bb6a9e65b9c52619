// The character set of the console: its output code page for what it
// shows, its input code page for what its keys send. Without a console,
// the system's ANSI code page.
#include <windows.h>

#include "host/charset.h"

namespace host {
namespace {

UINT shown_page() {
  UINT page = GetConsoleOutputCP();
  return page ? page : GetACP();
}

UINT typed_page() {
  UINT page = GetConsoleCP();
  return page ? page : GetACP();
}

}  // namespace

bool locale_is_utf8() { return shown_page() == CP_UTF8; }

std::string locale_encode(char32_t c) {
  // Characters outside the Basic Multilingual Plane take two columns or
  // none on the console.
  if (c > 0xffff || (c >= 0xd800 && c <= 0xdfff)) return "";
  wchar_t wide = wchar_t(c);
  char bytes[8];
  BOOL lossy = FALSE;
  UINT page = shown_page();
  BOOL* lossy_flag = page == CP_UTF8 ? nullptr : &lossy;
  int n = WideCharToMultiByte(page, page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr,
                              lossy_flag);
  if (n <= 0 || lossy) return "";
  return std::string(bytes, size_t(n));
}

long locale_decode(unsigned char byte) {
  char text = char(byte);
  wchar_t wide = 0;
  UINT page = typed_page();
  if (page == CP_UTF8 && byte >= 0x80) return -1;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &text, 1, &wide, 1);
  return n == 1 ? long(wide) : -1;
}

}  // namespace host
