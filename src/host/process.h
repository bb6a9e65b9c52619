// What the program's entry asks of the process it runs in, apart from the
// seams: standard streams made safe to use, and what they are connected to.
#pragma once

#include <string>

namespace host {

// Standard streams that were closed at start are opened on the null device,
// so that the first file the program opens cannot take their place; a
// reader that goes away and a file at its size limit become failed writes.
void prepare_process();

// Whether standard stream `fd` (0, 1 or 2) is the user's terminal.
bool is_terminal(int fd);

// Whether standard stream `fd` is the system journal's stream, which takes
// a priority from a "<N>" at the start of a line.
bool is_journal_stream(int fd);

// The process's effective capabilities, one bit per capability number (0
// on a host that has none).
unsigned long long effective_capabilities();

// Who the process is, for a line that says with what rights something was
// judged: its user and group and its capabilities ("root (user 0, group 0)
// with capabilities cap_chown,cap_setuid").
std::string identity_words();

}  // namespace host
