/*
 * Reads one byte and sorts the numeric result into an outcome, looping for as long as signals
 * interrupt the read.
 */
#include "host/terminal_input.h"

namespace host {

InputRead read_input_byte(FileSystem& fs, int fd) {
  char byte;
  for (;;) {
    long long n = fs.read(fd, &byte, 1);
    if (n == 1) return {InputOutcome::kBytes, std::string(1, byte), 0};
    if (n == 0) return {InputOutcome::kEnded, "", 0};
    if (outcome_of(n) != Outcome::kInterrupted) return {InputOutcome::kFailed, "", int(n)};
  }
}

}  // namespace host
