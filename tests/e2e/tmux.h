// The built program in a real terminal: a tmux server on a socket of its
// own with one pane, keys typed with send-keys and the screen read back with
// capture-pane. The pane runs a small shell script that records the tty's
// modes (`stty -g`) before and after the program and its exit status, then
// keeps the pane open so the last screen can still be read.
//
// Nothing here sleeps a fixed time: every wait polls for what it expects
// up to a generous deadline, so a slow machine only makes the tests slower.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

inline constexpr std::chrono::seconds kDeadline{20};

// Whether a tmux that can be run is on the PATH.
bool tmux_installed();

struct PaneSize {
  int cols = 80;
  int rows = 25;
};

// One reading of the pane: the rows as capture-pane shows them (trailing
// blanks dropped) and the cursor, 1-based.
struct Screen {
  std::vector<std::string> rows;
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = false;

  // Row `n` (1-based); empty past the bottom.
  const std::string& row(int n) const;
};

class TmuxPane {
 public:
  // Makes the pane's scratch directory; `work_dir()` is where the program
  // will run, so a test can put its files there before `start`.
  TmuxPane();
  // Kills the server and removes the scratch directory.
  ~TmuxPane();

  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  const std::string& work_dir() const { return work_dir_; }
  void write_file(const std::string& name, std::string_view bytes) const;
  std::string read_file(const std::string& name) const;

  // How the program is started in the pane.
  struct Launch {
    // `env` arguments: NAME=value, or -u NAME to leave NAME out.
    std::vector<std::string> env = {"TERM=tmux-256color", "LC_ALL=C.UTF-8"};
    // As `tolvarin &` from a shell with job control, which then waits.
    bool background = false;
  };

  // Starts the server with a pane of `size` that runs the program with
  // `args` in `work_dir()`. False (with a test failure) when tmux would not.
  bool start(const std::vector<std::string>& args, PaneSize size = {}) { return start(args, size, Launch{}); }
  bool start(const std::vector<std::string>& args, PaneSize size, const Launch& launch);

  // tmux key names ("Enter", "Up", "M-a", "F1") or plain characters.
  void send_keys(const std::vector<std::string>& keys);
  // Text typed as it stands, no key names.
  void type(std::string_view text);
  void resize(PaneSize size);

  Screen screen();
  // capture-pane -p as it prints, with the attribute escapes (-e) if asked.
  std::string capture(bool escapes = false);
  // A tmux format (display -p) evaluated for the pane.
  std::string format(std::string_view fmt);

  // Polls until `ready` holds for the screen; on the deadline, fails with
  // `what` and the last screen.
  ::testing::AssertionResult wait_for(const std::function<bool(const Screen&)>& ready, std::string_view what);
  // Waits until the screen is exactly `rows` (missing rows blank) with the
  // cursor at `row`, `col`.
  ::testing::AssertionResult wait_for_rows(const std::vector<std::string>& rows, int row, int col);

  // The program's process id, once it has started.
  int program_pid();
  // Its exit status as the shell saw it (128 + signal for a signal), or
  // nothing when it has not ended by the deadline.
  std::optional<int> wait_exit();
  // Sends `keys` every so often until the program ends: for waits that
  // throw away keys typed too early.
  std::optional<int> press_until_exit(const std::vector<std::string>& keys);

  // After the end: the tty's modes are those found before the run, the
  // cursor is visible and the emulator's modes are back at their defaults.
  ::testing::AssertionResult terminal_restored();

 private:
  std::string tmux(const std::vector<std::string>& args, int* status = nullptr) const;
  std::string scratch(const std::string& name) const { return dir_ + "/" + name; }
  bool ended() const;

  std::string socket_;
  std::string dir_;
  std::string work_dir_;
  bool started_ = false;
};

// A pane for each case; every case is skipped when there is no tmux.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  }
  TmuxPane pane;
};

}  // namespace e2e
