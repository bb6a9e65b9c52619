// Screen operations: how the program shows text. Printed text goes to the
// screen model, or to standard output when that is redirected; clearing,
// locating and the cursor always act on the screen.
#pragma once

#include <string_view>

#include "console/output.h"  // flush_screen
#include "console/run.h"
#include "console/site.h"

namespace console {

// Presents the run on `terminal` (nullptr: none at all). Standard input and
// output are the console when they are terminals and there is one to draw on;
// a terminal that cannot address its cursor gets the printed text as lines.
void attach_terminal(Run& run, host::Terminal* terminal, bool stdin_is_tty, bool stdout_is_tty);
// Where keys come from and printed text goes when they are not the standard
// descriptors (a test's memory files, a fuzzer's input).
void use_descriptors(Run& run, int stdin_fd, int stdout_fd);
// Printed text goes to the screen model, with no terminal to draw it on.
void print_to_screen(Run& run);
// The run needs the whole 80x25 screen: a smaller terminal tells the user so.
void want_whole_screen(Run& run);

void clear_screen(Run& run);
// Rows 1 to 25 and columns 1 to 80; anything else fails with run error 5.
void locate(Run& run, int row, int col, Site site = Site::current());
void show_cursor(Run& run);
void print_text(Run& run, std::string_view text);
void print_line(Run& run, std::string_view text);
// As print_line, for a line known to hold no CR or LF, such as one the run
// composed from a parsed path: without a terminal it goes out as it is,
// not looked through for line ends, and a full buffer is written after its
// line end rather than before it.
void print_line_without_breaks(Run& run, std::string_view text);

// Writes redirected standard output that is still buffered; a write that
// fails ends the run with its run error.
void flush_output(Run& run);
// At the end: a terminal that gets lines is left at the start of a line.
void end_line_of_text(Run& run);

// Writes bytes to standard output as the system does, bypassing the layout
// rules: CR and LF move the cursor as a teletype would.
void write_standard_output(Run& run, std::string_view text);

}  // namespace console
