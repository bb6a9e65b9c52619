// The keyboard and the speaker as the program uses them. Keys come from the
// terminal through the key decoder, or one byte at a time from redirected
// standard input; the end of that input ends the program normally.
#pragma once

#include <string>

#include "console/run.h"

namespace console {

// The run reads keys: from now on the terminal gives them raw, with the
// console-break setting off (Ctrl-C is a key). A run that reads none never
// calls this and leaves the terminal's modes alone.
void start_keyboard(Run& run);

// The key text of the next waiting key event, or empty at once when none is
// waiting. Unlisted keys are dropped.
std::string poll_key(Run& run);

// Waits, in the kernel, until `poll_key` may have something to give: input
// arrived, the short wait after a lone ESC ran out, or a signal asked for a
// redraw. Draws the screen first.
void await_key(Run& run);

// Waits for one key and returns one character; every extended key gives 0.
char wait_key(Run& run);

// Throws away the keys typed so far.
void discard_typed_keys(Run& run);

// Starts the short tone of a full field (the PC's 500 Hz for a tenth of a
// clock tick) and returns at once. A terminal's bell has one sound of its
// own, so it takes no pitch or length.
void tone(Run& run);

}  // namespace console
