/*
 * Clears the screen, composes the stamp, then enters the setup dialogue or the stamp run as the
 * command line asks.
 */
#include "stamp/entry.h"

#include "console/console.h"
#include "host/dos_path.h"
#include "setup/setup_dialogue.h"
#include "stamp/stamp.h"
#include "stamp/stamp_run.h"

namespace stamp {

std::string normalize_command_line(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  std::string line(first == std::string_view::npos ? "" : text.substr(first));
  for (char& c : line) c = host::upper_ascii(c);
  return line;
}

// Trailing blanks count: " /set" matches, "/set " does not.
bool is_setup_option(std::string_view command_line) { return normalize_command_line(command_line) == "/SET"; }

void start_run(console::Run& run, std::string_view command_line) {
  console::clear_screen(run);
  Stamp stamp = compose_stamp(run.clock);
  // The dialogue never returns, so stamp_run needs no else.
  if (is_setup_option(command_line)) setup::setup_dialogue(run);
  stamp_run(run, stamp);
}

}  // namespace stamp
