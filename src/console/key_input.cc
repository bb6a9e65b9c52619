/*
 * Turns terminal bytes, or single bytes of redirected input, into key outcomes. Terminal bytes
 * gather in the run's keyboard state and are decoded from the front, so one read can serve several
 * keys. What a wait or read learned about pending input is kept there too, and the next read uses
 * it up.
 */
#include "console/key_input.h"

#include "console/keys.h"
#include "host/terminal_input.h"

namespace console {
namespace {

using Input = KeyboardState::Input;

KeyDecoderSetup decoder_setup(const Run& run) {
  bool utf8 = run.console.terminal && run.console.terminal->utf8();
  return {run.console.terminal ? run.console.terminal->erase_byte() : (unsigned char)127, utf8,
          utf8 ? nullptr : &run.console.keyboard.high_bytes};
}

bool escape_wait_over(const Run& run) {
  return run.clock.monotonic_ms() - run.console.keyboard.last_byte_ms >= kEscapeWaitMs;
}

// Adds what the terminal has waiting to the bytes not yet decoded; false
// when its input has ended.
bool take_terminal_input(Run& run) {
  KeyboardState& keyboard = run.console.keyboard;
  Input known = keyboard.input;
  // The hint holds for one read only; left at kNone, it would keep later calls from asking the
  // terminal.
  keyboard.input = Input::kUnknown;
  // The wait that just ended, or the read before, found nothing more.
  if (known == Input::kNone) return true;
  host::InputRead in = run.console.terminal->read_input(run.console.stdin_fd, known == Input::kWaiting);
  if (in.outcome == host::InputOutcome::kEnded) return false;
  if (in.outcome == host::InputOutcome::kBytes) {
    keyboard.bytes += in.bytes;
    keyboard.last_byte_ms = run.clock.monotonic_ms();
    // Everything that was waiting has been read.
    keyboard.input = Input::kNone;
  }
  return true;
}

KeyRead read_terminal_key(Run& run) {
  start_keyboard(run);
  std::string& bytes = run.console.keyboard.bytes;
  // The end is reported only once no bytes are held, so keys that arrived before it still come
  // out.
  if (!take_terminal_input(run) && bytes.empty()) return {KeyOutcome::kEnded, "", 0};
  while (!bytes.empty()) {
    Decoded d = decode_key(bytes, decoder_setup(run), escape_wait_over(run));
    // An incomplete event stays buffered for the next call: a lone ESC is kept at 10 ms and
    // becomes the Esc key from 35 ms on.
    if (d.consumed == 0) break;
    bytes.erase(0, d.consumed);
    // Empty text marks a dropped event, so decoding goes on with the bytes behind it.
    if (!d.text.empty()) return {KeyOutcome::kKey, d.text, 0};
  }
  return {};
}

KeyRead read_redirected_key(Run& run) {
  host::InputRead in = host::read_input_byte(run.fs, run.console.stdin_fd);
  switch (in.outcome) {
    case host::InputOutcome::kBytes: return {KeyOutcome::kKey, in.bytes, 0};
    case host::InputOutcome::kEnded: return {KeyOutcome::kEnded, "", 0};
    case host::InputOutcome::kFailed: return {KeyOutcome::kFailed, "", in.error};
    case host::InputOutcome::kNothing: break;
  }
  return {};
}

}  // namespace

void start_keyboard(Run& run) {
  if (run.console.stdin_console) run.console.terminal->enter_raw_input();
}

KeyRead try_read_key(Run& run) { return run.console.stdin_console ? read_terminal_key(run) : read_redirected_key(run); }

void wait_for_input(Run& run) {
  if (!run.console.stdin_console) return;  // the next byte is read waiting
  KeyboardState& keyboard = run.console.keyboard;
  int timeout = -1;
  if (!keyboard.bytes.empty()) {
    // Only the rest of the escape wait is left: 10 ms after the last byte gives 25, 40 ms after
    // gives 0.
    long long left = kEscapeWaitMs - (run.clock.monotonic_ms() - keyboard.last_byte_ms);
    timeout = left > 0 ? int(left) : 0;
  }
  switch (host::Terminal::wait_input(run.console.stdin_fd, timeout)) {
    case host::Wait::kReady: keyboard.input = Input::kWaiting; break;
    // After a timeout the next read skips the terminal and goes straight to decoding the held
    // bytes.
    case host::Wait::kTimeout: keyboard.input = Input::kNone; break;
    case host::Wait::kInterrupted: keyboard.input = Input::kUnknown; break;
  }
}

void discard_typed_keys(Run& run) {
  run.console.keyboard.bytes.clear();
  // An earlier kWaiting would describe input that is being thrown away.
  run.console.keyboard.input = Input::kUnknown;
  if (run.console.stdin_console && run.console.terminal) run.console.terminal->discard_input(run.console.stdin_fd);
}

}  // namespace console
