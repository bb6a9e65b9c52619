// The line editor every answer of the setup dialogue is read with: a
// prompt, keys filtered by an allowed set and echoed in upper case, a
// maximum length, Backspace, and Enter to finish. No line end on return.
#pragma once

#include <string>
#include <string_view>

#include "console/run.h"

namespace setup {

// "*" as the allowed set accepts every key.
std::string field_input(console::Run& run, std::string_view prompt, std::string_view allowed, int max_length);

}  // namespace setup
