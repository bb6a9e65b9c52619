// A pseudo-terminal for running the console in-process: the run reads its
// keys from the slave side, the test types into the master side, and a
// reader thread keeps the master drained so that drawing never blocks.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console/run.h"
#include "host/terminal.h"
#include "support/pty_pair.h"
#include "support/test_run.h"

namespace testing_support {

class PseudoTerminal {
 public:
  PseudoTerminal();  // 80 columns, 25 rows
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int slave() const { return pair_.slave(); }
  // Types `bytes` as keys.
  void type(std::string_view bytes);
  // Everything written to the terminal before this call, once it has all
  // arrived. False when it did not arrive in a generous time.
  bool settle(std::string& out);
  // Closes the master side: the slave side then reads the end of input.
  void hang_up();

 private:
  void drain();

  PtyPair pair_;
  int stop_[2] = {-1, -1};
  bool reading_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string shown_;
};

// A run on a pseudo-terminal with TERM=xterm-256color: keys typed into it
// reach the run decoded, and the screen is drawn on it.
class TerminalRun {
 public:
  TerminalRun();
  console::Run& run() { return run_; }
  PseudoTerminal& pty() { return pty_; }
  ScriptedClock& clock() { return clock_; }
  // The bells the terminal has rung so far, once the screen is drawn and
  // everything written has arrived.
  int bells();

 private:
  ScriptedClock clock_;
  PseudoTerminal pty_;
  std::unique_ptr<host::Terminal> terminal_;
  console::Run run_;
};

}  // namespace testing_support
