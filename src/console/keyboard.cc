#include "console/keyboard.h"

#include "console/console.h"
#include "console/run_end.h"
#include "host/outcome.h"

namespace console {

std::string poll_key(Run& run) {
  if (!run.console.stdin_console) {
    flush_output(run);
    flush_screen(run);
  }
  KeyRead read = try_read_key(run);
  if (read.outcome == KeyOutcome::kEnded) end_program(run);
  if (read.outcome == KeyOutcome::kFailed) fail(run, host::run_error_of(read.error, host::FileOp::kRead));
  return read.key;
}

namespace {

// Waits, in the kernel, until `poll_key` may have something to give: input
// arrived, the short wait after a lone ESC ran out, or a signal asked for a
// redraw. Draws the screen first.
void draw_and_wait_for_input(Run& run) {
  if (!run.console.stdin_console) return;  // the next byte is read waiting
  start_keyboard(run);
  flush_output(run);
  flush_screen(run);
  wait_for_input(run);
}

}  // namespace

std::string wait_key_text(Run& run) {
  for (;;) {
    std::string key = poll_key(run);
    if (!key.empty()) return key;
    draw_and_wait_for_input(run);
  }
}

char wait_key(Run& run) {
  std::string key = wait_key_text(run);
  return key.size() == 1 ? key[0] : '\0';
}

void tone(Run& run) {
  // The terminal's bell is the nearest thing to the PC speaker; it plays on
  // its own, so nothing here waits for it. It goes out with the next frame,
  // before the wait for the next key, in its place among the text.
  if (run.console.renderer.attached())
    ++run.console.screen.bells;
  else if (run.console.output.lines)
    run.console.output.buffer += '\a';
  else if (run.console.terminal)
    run.console.terminal->write("\a");
}

}  // namespace console
