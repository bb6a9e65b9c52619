// The few values one run of the program holds. Every operation takes the run
// by reference; nothing else is global but what a signal handler needs and
// the memory the program's entry keeps back for a refused allocation.
#pragma once

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/render.h"
#include "console/screen.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/open_file.h"
#include "host/terminal.h"

namespace console {

// Standard output when it is not the screen: bytes with their own column.
struct RedirectedOutput {
  int col = 1;
  bool pending_wrap = false;
  // The terminal itself, which cannot address its cursor: the text goes to
  // it as lines, in its character set, with nothing that could drive it.
  bool lines = false;
  std::string buffer;  // written at the next wait, end or when it fills
};

struct KeyboardState {
  std::string bytes;  // read from the terminal, not yet decoded
  long long last_byte_ms = 0;
  HighBytes high_bytes{};  // typed bytes 80h and up outside UTF-8
  // What the last wait or read found of the terminal's input, so that the
  // kernel is not asked again what it has just said: input is waiting (read
  // it at once), or none was (nothing to read before the next wait).
  enum class Input { kUnknown, kWaiting, kNone };
  Input input = Input::kUnknown;
};

// The part of a run that only the console touches: the terminal, the
// standard descriptors, the screen and what draws it, the keys.
struct ConsolePart {
  host::Terminal* terminal = nullptr;  // nullptr: no terminal at all
  int stdin_fd = 0;
  int stdout_fd = 1;
  bool stdin_console = false;   // keys come from the terminal
  bool stdout_console = false;  // printed text goes to the screen

  Screen screen;
  Renderer renderer;
  RedirectedOutput output;
  KeyboardState keyboard;
};

// The files the layers above keep open, each owned by its layer and entered
// here for as long as its owner lives (see RunFile), so that every end of
// the run, a failure's too, closes those still open, in the order they were
// entered. An end forced by a signal leaves them to the host, which closes
// every descriptor of the process (a log made unnamed vanishes with it): a
// handler does no more than put the terminal back.
class OpenFiles {
 public:
  void enter(host::OpenFile& file) { entered_.push_back(&file); }
  void leave(const host::OpenFile& file) { std::erase(entered_, &file); }
  const std::vector<host::OpenFile*>& entered() const { return entered_; }

 private:
  std::vector<host::OpenFile*> entered_;
};

struct Run {
  Run(host::FileSystem& file_system, host::Clock& system_clock) : fs(file_system), clock(system_clock) {}

  // The seams.
  host::FileSystem& fs;
  host::Clock& clock;

  ConsolePart console;
  OpenFiles open_files;

  // How long a file that another process holds (locked, or a device that
  // takes no more bytes) is waited for before the run gives up on it: each,
  // and all of them together.
  host::WaitLimit waits;

  int failed_with = 0;  // the run error being reported; no second report
  // The program's own end leaves the process at once; a test's throws
  // RunEnd, so that an operation can be run and its end observed in-process.
  bool exit_at_end = false;

  // Standard output is the journal's stream, which takes a priority from a
  // "<N>" at the start of a line and makes an entry of every line: the
  // report goes there as an error, on a line of its own.
  bool journal_levels = false;
  // So is standard error: the line that names a failure goes there as one.
  bool error_journal_levels = false;

  // Whose identity a run as root took for good, and why, for a line on
  // standard error at the end; empty when it kept its own.
  std::string acting_as;

  // What failed, for the line on standard error after the report: set by
  // the layer that failed (a node and its log, the setup file, standard
  // output), in its own words, its stored bytes made printable.
  std::string failure_detail;
};

// A file a layer owns during a run, entered among the run's open files for
// as long as it lives. Its owner opens and closes it; one still open when
// its owner goes without the run's end (unwinding from an allocation the
// host refused) is closed then, as the end would have closed it.
class RunFile {
 public:
  explicit RunFile(Run& run) : run_(run) { run_.open_files.enter(file); }
  ~RunFile() {
    // Nobody to tell a failure to: the run is on its way to its end.
    (void)host::close_file(run_.fs, file);
    run_.open_files.leave(file);
  }
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  host::OpenFile file;

 private:
  Run& run_;
};

// What ends a run run in-process: thrown by `end_program` and `fail` once the
// run's end has been carried out, instead of leaving the process, and caught
// by whoever ran the operation (a test or a fuzz target, through the test
// kit's end_status).
struct RunEnd {
  int status = 0;
};

}  // namespace console
