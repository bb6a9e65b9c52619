/*
 * Runs the console in-process against a pseudo-terminal. A reader thread appends everything from
 * the master side to shown_ under mutex_ and signals changed_; settle writes a mark to the slave
 * and waits there until it turns up. TerminalRun connects a console run to the slave side and
 * counts bells in that collected text, which is never cleared.
 */
#include "support/pty.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/keyboard.h"
#include "host/file_system.h"

namespace testing_support {
namespace {

constexpr auto kSettleLimit = std::chrono::seconds(20);

[[noreturn]] void die(const char* what) {
  perror(what);
  abort();
}

}  // namespace

PseudoTerminal::PseudoTerminal() : pair_(25, 80) {
  if (!pair_.ok()) die("open a pseudo-terminal");
  if (pipe(stop_) != 0) die("pipe");
  reader_ = std::thread([this] { drain(); });
  reading_ = true;
}

PseudoTerminal::~PseudoTerminal() { hang_up(); }

void PseudoTerminal::drain() {
  char buffer[4096];
  for (;;) {
    // The stop pipe is polled beside the master, with no time limit, so one byte in it wakes a
    // reader that has no output to read.
    pollfd fds[2] = {{pair_.master(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    ssize_t n = ::read(pair_.master(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.append(buffer, size_t(n));
    changed_.notify_all();
  }
}

void PseudoTerminal::type(std::string_view bytes) {
  if (!pair_.type(bytes)) die("write to the pseudo-terminal");
}

bool PseudoTerminal::settle(std::string& out) {
  // Written before the lock is taken: a full terminal could block this write until the reader,
  // which needs the mutex, makes room.
  std::string mark = pair_.write_mark();
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested before waiting, so a mark that has already arrived is not missed.
  bool arrived = !mark.empty() && changed_.wait_for(lock, kSettleLimit, [&] { return cut_mark(shown_, mark); });
  out = shown_;
  return arrived;
}

void PseudoTerminal::hang_up() {
  if (!reading_) return;
  if (::write(stop_[1], "", 1) != 1) die("stop the reader");
  // The reader must have ended before the descriptors it polls are closed. Clearing reading_ makes
  // a second call, such as the destructor's, do nothing.
  reader_.join();
  reading_ = false;
  pair_.close_master();
  ::close(stop_[0]);
  ::close(stop_[1]);
}

TerminalRun::TerminalRun() : run_(host::posix_file_system(), clock_) {
  setenv("TERM", "xterm-256color", 1);
  terminal_ = host::Terminal::open_on(pty_.slave());
  if (!terminal_) {
    fprintf(stderr, "no terminal on the pseudo-terminal (is the xterm-256color description installed?)\n");
    abort();
  }
  console::use_descriptors(run_, pty_.slave(), pty_.slave());
  console::attach_terminal(run_, terminal_.get(), true, true);
  console::start_keyboard(run_);
}

int TerminalRun::bells() {
  // A bell goes out with the frame it belongs to.
  console::flush_screen(run_);
  std::string out;
  if (!pty_.settle(out)) ADD_FAILURE() << "the terminal's output did not arrive";
  return int(std::count(out.begin(), out.end(), '\a'));
}

}  // namespace testing_support
