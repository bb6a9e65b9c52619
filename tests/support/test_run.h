// Fixtures for running the program's operations in-process, without a
// terminal: a temporary working directory, standard output captured in
// memory, standard input from a script, and a clock that reads what the
// test says.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/run.h"
#include "host/clock.h"
#include "support/in_process.h"

namespace testing_support {

// A clock that answers from a script, one reading per call.
// Monotonic time runs as the host's unless a test holds it at `held_ms`;
// a pause then moves the held time on instead of waiting.
class ScriptedClock final : public host::Clock {
 public:
  // One moment per reading; the last one stays.
  std::deque<host::Moment> moments;
  int readings = 0;
  std::optional<long long> held_ms;
  host::Moment now() override;
  long long monotonic_ms() override { return held_ms ? *held_ms : host::monotonic_ms(); }
  void pause_ms(int ms) override {
    if (held_ms)
      *held_ms += ms;
    else
      host::pause_ms(ms);
  }
};

// Makes a fresh directory, enters it, and leaves and removes it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  void write_file(const std::string& name, std::string_view bytes) const;
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

// A run with no terminal: standard output goes to a memory file, standard
// input comes from `input` and then ends.
class TestRun {
 public:
  explicit TestRun(std::string_view input = "", host::FileSystem* fs = nullptr);
  ~TestRun();
  console::Run& run() { return run_; }
  ScriptedClock& clock() { return clock_; }
  // Everything written to standard output so far.
  std::string output();

 private:
  ScriptedClock clock_;
  int stdout_fd_;
  int stdin_fd_;
  console::Run run_;
};

// Runs `body`, which must end the run, and returns the exit status it ends
// with. Fails the test when it returns instead.
int run_until_end(const std::function<void()>& body);

// Runs the built program in `dir` with `args`, feeding `input` to standard
// input; standard output is returned in `out`. Returns the exit status.
int run_program(const std::string& dir, const std::vector<std::string>& args, std::string_view input, std::string& out);

}  // namespace testing_support
