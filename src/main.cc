#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "console/console.h"
#include "console/printable.h"
#include "console/run.h"
#include "console/run_end.h"
#include "host/charset.h"
#include "host/clock.h"
#include "host/file_system.h"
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

// Standard input, output and error that were closed at start are opened on
// /dev/null: otherwise the first file the program opens would take their
// place, and its screen text would go into that file.
void fill_standard_descriptors() {
  // One poll tells about all three: a closed one is "not valid".
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (poll(standard, 3, 0) < 0) return;
  for (const pollfd& p : standard) {
    if (!(p.revents & POLLNVAL)) continue;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != p.fd) close(null);  // taken meanwhile; cannot happen single-threaded
  }
}

void say(int fd, const std::string& text) {
  if (::write(fd, text.data(), text.size()) < 0) {
    // Nobody to tell.
  }
}

// The drive map of TOLVARIN_DRIVES; each entry left out is said once.
host::DriveMap read_drives() {
  host::DriveMap drives = host::parse_drive_map(getenv("TOLVARIN_DRIVES"));
  for (const host::DriveMap::LeftOut& entry : drives.left_out) {
    std::string left = entry.drive < 0 ? "the entry is left out"
                                       : "drive " + std::string(1, char('A' + entry.drive)) + ": is not mapped";
    say(STDERR_FILENO,
        "tolvarin: TOLVARIN_DRIVES: " + console::printable(entry.why, host::locale_is_utf8()) + "; " + left + "\n");
  }
  return drives;
}

// Whether standard output is the journal's stream (systemd names it in
// JOURNAL_STREAM as "device:inode").
bool output_is_journal() {
  const char* stream = getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  struct stat st;
  return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && fstat(STDOUT_FILENO, &st) == 0 &&
         st.st_dev == device && st.st_ino == inode;
}

}  // namespace

int main(int argc, char** argv) {
  fill_standard_descriptors();
  // A reader that goes away, and a file that reaches the size limit, are
  // failed writes, reported as such.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  const stamp::OptionChoice choice = stamp::operator_option(argc, argv);
  switch (choice.option) {
    case stamp::OperatorOption::kRefused:
      // Said before anything else happens: no terminal, no file.
      setlocale(LC_CTYPE, "");
      say(STDERR_FILENO, "tolvarin: " + choice.complaint + " '" +
                             console::printable(choice.word, host::locale_is_utf8()) + "'\n" + stamp::usage_hint());
      return stamp::kRefusedOptionStatus;
    case stamp::OperatorOption::kHelp: say(STDOUT_FILENO, stamp::usage_text()); return 0;
    case stamp::OperatorOption::kVersion: say(STDOUT_FILENO, stamp::version_text()); return 0;
    case stamp::OperatorOption::kCheck:
      // Host names are shown in the locale's set.
      setlocale(LC_CTYPE, "");
      return stamp::check_run(host::posix_file_system(), read_drives(), STDOUT_FILENO, STDERR_FILENO);
    case stamp::OperatorOption::kNone: break;
  }

  // Opening the terminal reads the user's locale; without a terminal (a boot
  // job) nothing needs it.
  std::unique_ptr<host::Terminal> terminal = host::Terminal::open();
  console::Run run{host::posix_file_system(), host::system_clock()};
  run.exit_at_end = true;
  run.drives = read_drives();
  run.journal_levels = output_is_journal();
  if (terminal) console::attach_terminal(run, terminal.get(), isatty(STDIN_FILENO), isatty(STDOUT_FILENO));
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
