// What the run shows, as bytes: printed text into the screen model or into
// the buffer of redirected standard output, the frames that draw the model
// on the terminal, and the buffer's write. Nothing here ends the run: a
// write that fails comes back to the caller as its failed result, and the
// run's end, which sits above, decides what it means.
#pragma once

#include <string_view>

#include "console/run.h"

namespace console {

// Printed text, laid out by the fit rule: into the screen model when it is
// the console, else into the buffer of standard output.
void put_text(Run& run, std::string_view text);
void put_line_end(Run& run);
// As put_text and put_line_end, for text known to hold no CR or LF, when it
// goes into the buffer of standard output as it is: it is not looked
// through for them, and its line end goes in with it. Returns false, having
// done nothing, when the text would go elsewhere.
bool put_line_without_breaks(Run& run, std::string_view text);
// Bytes as the system writes them to standard output, past the layout
// rules: CR and LF move the cursor as a teletype would.
void put_teletype(Run& run, std::string_view text);
// On a terminal that gets lines, a clear or a move starts a new line.
void start_line_of_text(Run& run);

// Whether the buffer of standard output is full enough to be written.
bool output_due(const Run& run);
// Writes the buffer of standard output and empties it: 0, or minus the
// host's error number when the write failed.
int write_output(Run& run);

// Draws what changed on the terminal. Called before every wait for a key and
// at every end; nothing else needs to.
void flush_screen(Run& run);

}  // namespace console
