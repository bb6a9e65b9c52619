// Wall time of a dialogue on a terminal, for the program and the programs
// it is measured against, each on an 80x25 pty of its own as its
// controlling terminal, in the current folder. Prints one "median min max"
// line per command, in nanoseconds.
//
//   terminal_time start RUNS TERM -- COMMAND... [::: COMMAND...]
//       from the opening of the pty until the first question has reached
//       the terminal
//   terminal_time echo RUNS TERM -- COMMAND... [::: COMMAND...]
//       per key, once that text is there: "Y" and Backspace in turn, each
//       sent when the answer to the one before ("Y", then BS SP BS) has
//       arrived, 200 keys a run
//
// The commands run in turn, one run of each per round, so that a machine
// that speeds up or slows down meanwhile hits them all alike. The end of
// the terminal ends each run.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"

namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kEchoKeys = 200;
constexpr std::string_view kPrompt = "Are you running a MULTI-NODE system (Y/N/Q)? ";
constexpr std::string_view kErase = "\b \b";

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "terminal_time: %s\n", what);
  std::exit(1);
}

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long run_once(bool echo, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  long long start = now_ns();
  testing_support::PtySession pty(".", argv, env);
  if (!pty.started() || !pty.wait_for_text(kPrompt, kTimeoutMs)) die("the program did not ask its first question");
  if (!echo) return now_ns() - start;
  pty.take();
  start = now_ns();
  for (int k = 0; k < kEchoKeys; ++k) {
    bool erase = k % 2 == 1;
    pty.type(erase ? "\x7f" : "Y");
    if (!pty.wait_for_text(erase ? kErase : "Y", kTimeoutMs)) die("the program did not answer a key");
    pty.take();
  }
  return (now_ns() - start) / kEchoKeys;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[4], "--") != 0) die("usage: terminal_time start|echo RUNS TERM -- COMMAND...");
  bool echo = std::strcmp(argv[1], "echo") == 0;
  int runs = std::atoi(argv[2]);
  const std::vector<std::string> env = {std::string("TERM=") + argv[3], "LC_ALL=C.UTF-8"};
  std::vector<std::vector<std::string>> commands(1);
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") == 0)
      commands.emplace_back();
    else
      commands.back().emplace_back(argv[i]);
  }
  if (runs < 1) die("RUNS must be 1 or more");

  std::vector<std::vector<long long>> times(commands.size());
  for (int round = -3; round < runs; ++round)  // three rounds to warm up
    for (size_t c = 0; c < commands.size(); ++c) {
      long long took = run_once(echo, commands[c], env);
      if (round >= 0) times[c].push_back(took);
    }
  for (std::vector<long long>& t : times) {
    std::sort(t.begin(), t.end());
    std::printf("%lld %lld %lld\n", t[t.size() / 2], t.front(), t.back());
  }
  return 0;
}
