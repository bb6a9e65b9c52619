// Text from records and host names made safe to print: no byte of it can
// act on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace console {

// `bytes` with every byte outside printable ASCII written as <HH>, which
// no DOS path can hold itself ('<' is illegal there). With `keep_utf8`,
// well-formed UTF-8 characters stay as they are, C1 controls excepted.
std::string printable(std::string_view bytes, bool keep_utf8);

}  // namespace console
