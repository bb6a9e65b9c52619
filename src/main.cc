#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "console/console.h"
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

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_CTYPE, "");
  // A reader that goes away is a failed write, reported as such.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<host::Terminal> terminal = host::Terminal::open();
  console::Run run{host::posix_file_system(), host::system_clock()};
  console::attach_terminal(run, terminal.get(), isatty(STDIN_FILENO), isatty(STDOUT_FILENO));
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
