// Text between the program's UTF-8 and the UTF-16 of the Windows calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Nothing when `text` is not UTF-8.
std::optional<std::wstring> wide_text(std::string_view text);
// A name the system gives; halves of a pair that stand alone become U+FFFD.
std::string utf8_text(std::wstring_view text);

}  // namespace host
