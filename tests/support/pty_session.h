// The built program on a pseudo-terminal of its own, driven like a user at
// a keyboard, with every byte the terminal receives kept for counting.
//
// Knowing when the program has finished answering a key is the hard part;
// no sleep is used for it. The program is idle again once it has taken all
// input, has blocked at least once since the last key and now sleeps in
// poll() with no time limit (the short wait that completes an escape
// sequence has one): everything it wrote is then in the pty. A marker
// written to the slave after that point arrives behind the program's bytes,
// so reading up to the marker collects exactly what the program wrote.
//
// Needs /proc/PID/syscall and /proc/PID/status of the child (Linux).
//
// Used by the budget tests and by the benchmarks; needs no test framework.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/pty_pair.h"

namespace testing_support {

class PtySession {
 public:
  // Starts `argv` in `dir` on a fresh pty of `rows` x `cols`, with `env`
  // as its whole environment. started() says whether that worked.
  PtySession(const std::string& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env,
             int rows = 25, int cols = 80);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether the kernel lets us see what the program is blocked in; without
  // it wait_idle() cannot work.
  bool can_observe() const;

  // Waits until the output received since the last take() holds `text`.
  bool wait_for_text(std::string_view text, int timeout_ms);
  // Waits until the program sleeps waiting for the next key with all keys
  // taken, then collects everything it has written.
  bool wait_idle(int timeout_ms);
  // Waits until the program has taken all keys and sleeps in poll(), with or
  // without a time limit: enough to watch what it does while it waits.
  bool wait_asleep(int timeout_ms);
  void send(std::string_view keys);
  // Types `keys` and nothing else: for timing, where no wait_idle() follows.
  void type(std::string_view keys) { pair_.type(keys); }
  // The output received since the last take(), removed from the session.
  std::string take();
  // Waits for the program to end; its wait status, or -1 on a time-out.
  int wait_exit(int timeout_ms);

 private:
  void read_master(int timeout_ms);
  bool sleeping_in_poll(bool without_limit) const;
  bool wait_settled(bool key_wait, int timeout_ms);
  long voluntary_switches() const;
  bool collect_to_marker(int timeout_ms);

  PtyPair pair_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
  long switches_at_send_ = 0;
};

}  // namespace testing_support
