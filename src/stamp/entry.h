// The program's entry: the start every run shares, then the mode the command
// line chooses.
#pragma once

#include <string>
#include <string_view>

#include "console/run.h"

namespace stamp {

// The command line as the program sees it: leading blanks skipped, the
// letters a to z upper-cased, trailing blanks kept.
std::string normalize_command_line(std::string_view text);
bool is_setup_option(std::string_view command_line);

// The operator's options, each only when it is the only argument; any other
// command line keeps its meaning, so boot scripts keep working.
enum class OperatorOption { kNone, kHelp, kVersion, kCheck };
OperatorOption operator_option(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();

// Runs the whole program for `command_line`; ends by throwing RunEnd.
[[noreturn]] void start_run(console::Run& run, std::string_view command_line);

}  // namespace stamp
