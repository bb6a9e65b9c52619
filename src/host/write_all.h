// Writing a whole text to a descriptor that may take it in parts (a pipe, a
// socket, a terminal): the loop every caller would otherwise repeat.
#pragma once

#include <string_view>

#include "host/file_system.h"

namespace host {

// Writes all of `text` to `fd`, as many writes as the host needs. Returns 0,
// or the failed result: kNoRoom when a write takes nothing (write_shortfall).
long long write_all(FileSystem& fs, int fd, std::string_view text);

}  // namespace host
