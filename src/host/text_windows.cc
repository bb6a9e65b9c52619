/*
 * Converts between UTF-8 and UTF-16 with two calls each way: one measures, the next fills a string
 * of that size.
 */
#include "host/text_windows.h"

#include <windows.h>

namespace host {

std::optional<std::wstring> wide_text(std::string_view text) {
  // A length of 0 makes the call fail, which would pass for bad UTF-8.
  if (text.empty()) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(size_t(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), size);
  return wide;
}

std::string utf8_text(std::wstring_view text) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  // No terminator is counted, as the length was given.
  std::string bytes(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace host
