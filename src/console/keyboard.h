// The keyboard and the speaker as the program uses them. Keys come from the
// terminal through the key decoder, or one byte at a time from redirected
// standard input; the end of that input ends the program normally.
#pragma once

#include <string>

#include "console/key_input.h"  // start_keyboard
#include "console/run.h"

namespace console {

// The key text of the next waiting key event, or empty at once when none is
// waiting. Unlisted keys are dropped. Redirected input is read waiting,
// once everything shown has been written; its end, or the terminal's, ends
// the program, and a read that fails ends it with its run error.
std::string poll_key(Run& run);

// Waits for one key and returns its key text: `poll_key` until it gives one,
// with the screen drawn before each wait.
std::string wait_key_text(Run& run);

// Waits for one key and returns one character; every extended key gives 0.
char wait_key(Run& run);

// Starts the short tone of a full field (the PC's 500 Hz for a tenth of a
// clock tick) and returns at once. A terminal's bell has one sound of its
// own, so it takes no pitch or length.
void tone(Run& run);

}  // namespace console
