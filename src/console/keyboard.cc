#include "console/keyboard.h"

#include <errno.h>

#include "console/console.h"
#include "console/keys.h"
#include "console/run_end.h"
#include "host/errno_map.h"

namespace console {
namespace {

KeyDecoderSetup decoder_setup(const Run& run) {
  bool utf8 = run.console.terminal && run.console.terminal->utf8();
  return {run.console.terminal ? run.console.terminal->erase_byte() : (unsigned char)127, utf8,
          utf8 ? nullptr : &run.console.keyboard.high_bytes};
}

bool escape_wait_over(const Run& run) {
  return run.clock.monotonic_ms() - run.console.keyboard.last_byte_ms >= kEscapeWaitMs;
}

void read_terminal(Run& run) {
  start_keyboard(run);
  bool eof = false;
  std::string bytes = run.console.terminal->read_waiting(run.console.stdin_fd, eof);
  if (!bytes.empty()) {
    run.console.keyboard.bytes += bytes;
    run.console.keyboard.last_byte_ms = run.clock.monotonic_ms();
  }
  if (eof && run.console.keyboard.bytes.empty()) end_program(run);
}

// One byte of redirected input; its end ends the program.
std::string read_redirected(Run& run) {
  flush_output(run);
  flush_screen(run);
  char byte;
  for (;;) {
    ssize_t n = run.fs.read(run.console.stdin_fd, &byte, 1);
    if (n == 1) return std::string(1, byte);
    if (n == 0) end_program(run);
    if (n != -EINTR) fail(run, host::run_error_for(int(-n), host::FileOp::kRead));
  }
}

}  // namespace

void start_keyboard(Run& run) {
  if (run.console.stdin_console) run.console.terminal->enter_raw_input();
}

std::string poll_key(Run& run) {
  if (!run.console.stdin_console) return read_redirected(run);
  read_terminal(run);
  std::string& bytes = run.console.keyboard.bytes;
  while (!bytes.empty()) {
    Decoded d = decode_key(bytes, decoder_setup(run), escape_wait_over(run));
    if (d.consumed == 0) return "";
    bytes.erase(0, d.consumed);
    if (!d.text.empty()) return d.text;
  }
  return "";
}

void await_key(Run& run) {
  if (!run.console.stdin_console) return;  // the next byte is read waiting
  start_keyboard(run);
  flush_output(run);
  flush_screen(run);
  int timeout = -1;
  if (!run.console.keyboard.bytes.empty()) {
    long long left = kEscapeWaitMs - (run.clock.monotonic_ms() - run.console.keyboard.last_byte_ms);
    timeout = left > 0 ? int(left) : 0;
  }
  host::Terminal::wait_input(run.console.stdin_fd, timeout);
}

char wait_key(Run& run) {
  for (;;) {
    std::string key = poll_key(run);
    if (!key.empty()) return key.size() == 1 ? key[0] : '\0';
    await_key(run);
  }
}

void discard_typed_keys(Run& run) {
  run.console.keyboard.bytes.clear();
  if (run.console.stdin_console && run.console.terminal) run.console.terminal->discard_input(run.console.stdin_fd);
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
