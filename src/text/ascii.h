// The case of ASCII letters, as DOS names and drive letters take it: every
// other byte stays as it is.
#pragma once

namespace text {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace text
