#include <locale.h>
#include <stdlib.h>

#include <memory>
#include <new>
#include <string>

#include "console/console.h"
#include "console/run.h"
#include "console/run_end.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/process.h"
#include "host/run_error.h"
#include "host/terminal.h"
#include "stamp/check_run.h"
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

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

void say(int fd, const std::string& text) {
  if (host::system_file_system().write(fd, text.data(), text.size()) < 0) {
    // Nobody to tell.
  }
}

// The drive map of TOLVARIN_DRIVES; one that cannot be read is said once.
host::DriveMap read_drives() {
  host::DriveMap drives = host::parse_drive_map(getenv("TOLVARIN_DRIVES"));
  if (!drives.error.empty())
    say(kStandardError, "tolvarin: TOLVARIN_DRIVES: " + drives.error + "; no drive is mapped\n");
  return drives;
}

}  // namespace

int main(int argc, char** argv) {
  host::prepare_process();

  switch (stamp::operator_option(argc, argv)) {
    case stamp::OperatorOption::kHelp: say(kStandardOutput, stamp::usage_text()); return 0;
    case stamp::OperatorOption::kVersion: say(kStandardOutput, stamp::version_text()); return 0;
    case stamp::OperatorOption::kCheck:
      // Host names are shown in the locale's set.
      setlocale(LC_CTYPE, "");
      return stamp::check_run(host::system_file_system(), read_drives(), kStandardOutput, kStandardError);
    case stamp::OperatorOption::kNone: break;
  }

  // Opening the terminal reads the user's locale; without a terminal (a boot
  // job) nothing needs it.
  std::unique_ptr<host::Terminal> terminal = host::Terminal::open();
  console::Run run{host::system_file_system(), host::system_clock()};
  run.exit_at_end = true;
  run.drives = read_drives();
  run.journal_levels = host::output_is_journal();
  if (terminal)
    console::attach_terminal(run, terminal.get(), host::is_terminal(kStandardInput),
                             host::is_terminal(kStandardOutput));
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
