#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "console/run.h"
#include "console/run_end.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/run_error.h"
#include "host/terminal.h"
#include "stamp/entry.h"

namespace {

// The program's arguments joined by single spaces: the command-line text.
std::string command_line(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

void attach_terminal(console::Run& run, host::Terminal* terminal) {
  run.terminal = terminal;
  run.stdin_console = terminal && isatty(STDIN_FILENO);
  run.stdout_console = terminal && isatty(STDOUT_FILENO);
  if (!terminal) return;
  host::TerminalSize size = terminal->size();
  run.render_setup.rows = size.rows;
  run.render_setup.cols = size.cols;
  run.render_setup.utf8 = terminal->utf8();
  run.render_setup.hide_cursor = terminal->caps().hide;
  run.render_setup.show_cursor = terminal->caps().show + terminal->caps().underline;
  // The console-break setting is off for the whole run: Ctrl-C is a key.
  if (run.stdin_console) terminal->enter_raw_input();
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_CTYPE, "");
  // A reader that goes away is a failed write, reported as such.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<host::Terminal> terminal = host::Terminal::open();
  console::Run run{host::posix_file_system(), host::system_clock()};
  attach_terminal(run, terminal.get());
  try {
    stamp::start_run(run, command_line(argc, argv));
  } catch (const console::RunEnd& end) {
    return end.status;
  } catch (const std::bad_alloc&) {
    try {
      console::fail(run, host::kOutOfMemory);
    } catch (const console::RunEnd& end) {
      return end.status;
    }
  }
  return 0;
}
