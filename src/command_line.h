// The program's command line: the mode it chooses (the dialogue for
// "/SET", else the stamp run) and the operator's options, with the texts
// they print. Pure: the program's entry acts on what these say.
#pragma once

#include <string>
#include <string_view>

namespace program {

// The command line as the program sees it: leading blanks skipped, the
// letters a to z upper-cased, trailing blanks kept.
std::string normalize_command_line(std::string_view text);
bool is_setup_option(std::string_view command_line);

// The operator's options, each only when it is the only argument. A first
// argument that starts with "-" is always taken as an option: one the
// program does not know, or one beside other words, is refused rather than
// run as a stamp (a typo would stamp every log). Any other command line
// keeps its meaning, so boot and DOS batch scripts keep working.
enum class OperatorOption { kNone, kHelp, kVersion, kCheck, kRefused };
struct OptionChoice {
  OperatorOption option = OperatorOption::kNone;
  std::string complaint;  // with kRefused: what is wrong, as GNU tools word it
                          // ("invalid option --" for a short one)
  std::string word;       // and the argument it is about, as given
};
OptionChoice operator_option(int argc, const char* const* argv);
// The status of a refused option, as GNU tools end on one.
inline constexpr int kRefusedOptionStatus = 2;
std::string usage_text();
// The line that follows a refused option.
std::string usage_hint();
std::string version_text();

}  // namespace program
