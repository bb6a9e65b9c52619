// Keys as the run reads them, each read giving its outcome: a key, none
// yet, the end of the input, or a failure. Nothing here ends the run; the
// operations above, and the run's end, decide what an outcome means.
#pragma once

#include <string>

#include "console/run.h"

namespace console {

enum class KeyOutcome { kKey, kNone, kEnded, kFailed };

struct KeyRead {
  KeyOutcome outcome = KeyOutcome::kNone;
  std::string key;  // the key text of kKey
  int error = 0;    // the host's error number of kFailed
};

// The run reads keys: from now on the terminal gives them raw, with the
// console-break setting off (Ctrl-C is a key). A run that reads none never
// calls this and leaves the terminal's modes alone.
void start_keyboard(Run& run);

// The next waiting key event from the terminal, decoded (unlisted keys are
// dropped), or kNone at once when none is complete; from redirected input
// the next byte, waited for. Right after a read that took all the input
// there was, the terminal is not asked again: what arrives meanwhile is
// there for the next wait.
KeyRead try_read_key(Run& run);

// Waits in the kernel until `try_read_key` may have something to give from
// the terminal: input arrived, the short wait after a lone ESC ran out, or a
// signal asked for a redraw. Draws nothing.
void wait_for_input(Run& run);

// Throws away the keys typed so far.
void discard_typed_keys(Run& run);

}  // namespace console
