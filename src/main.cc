#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/printable.h"
#include "console/run.h"
#include "console/run_end.h"
#include "host/charset.h"
#include "host/clock.h"
#include "host/errno_map.h"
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

// Whether `fd` is the journal's stream, which systemd names in
// JOURNAL_STREAM as "device:inode".
bool is_journal_stream(int fd) {
  const char* stream = getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  struct stat st;
  return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && fstat(fd, &st) == 0 &&
         st.st_dev == device && st.st_ino == inode;
}

// Lines on standard error; the journal files each as an error ("<3>").
void say_error(const std::string& lines) {
  std::string text = lines;
  if (is_journal_stream(STDERR_FILENO)) {
    text.clear();
    for (size_t at = 0; at < lines.size();) {
      size_t end = std::min(lines.find('\n', at), lines.size() - 1) + 1;
      text += "<3>" + lines.substr(at, end - at);
      at = end;
    }
  }
  if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nobody to tell.
  }
}

// Writes all of `text` to standard output and closes it, so that a write
// the host refuses, now or only at the close (a network file system), is
// found, as GNU's close_stdout finds it. Returns 0 or the errno.
int write_output_and_close(std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += size_t(n);
  }
  return ::close(STDOUT_FILENO) == 0 || errno == EINTR ? 0 : errno;
}

void tell_output_trouble(int error) {
  say_error(std::string("tolvarin: standard output: ") + std::strerror(error) + "\n");
}

// The help and version texts; a text that cannot be written ends with 1.
int print_info(std::string_view text) {
  int error = write_output_and_close(text);
  if (error) tell_output_trouble(error);
  return error ? 1 : 0;
}

// All bytes of the file `fd`, read from its start.
std::string read_back(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) return text;
    text.append(buffer, size_t(n));
    at += n;
  }
}

// The drive map of TOLVARIN_DRIVES; each entry left out is said once.
dos::DriveMap read_drives() {
  dos::DriveMap drives = dos::parse_drive_map(getenv("TOLVARIN_DRIVES"));
  for (const dos::DriveMap::LeftOut& entry : drives.left_out) {
    std::string left = entry.drive < 0 ? "the entry is left out"
                                       : "drive " + std::string(1, char('A' + entry.drive)) + ": is not mapped";
    say_error("tolvarin: TOLVARIN_DRIVES: " + console::printable(entry.why, host::locale_is_utf8()) + "; " + left +
              "\n");
  }
  return drives;
}

// The dry run. Its lines are collected and written at the end, like the
// other texts, so a failure to write them is found and said: it ends with
// that failure's run error, whatever the records would have given.
int dry_run() {
  // Host names are shown in the locale's set.
  setlocale(LC_CTYPE, "");
  dos::DriveMap drives = read_drives();
  int lines = memfd_create("tolvarin-check", MFD_CLOEXEC);
  if (lines < 0) return stamp::check_run(host::posix_file_system(), drives, STDOUT_FILENO, STDERR_FILENO);
  int status = stamp::check_run(host::posix_file_system(), drives, lines, STDERR_FILENO);
  std::string text = read_back(lines);
  ::close(lines);
  if (int error = write_output_and_close(text)) {
    tell_output_trouble(error);
    return host::run_error_for(error, host::FileOp::kWrite);
  }
  return status;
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
      say_error("tolvarin: " + choice.complaint + " '" + console::printable(choice.word, host::locale_is_utf8()) +
                "'\n" + stamp::usage_hint());
      return stamp::kRefusedOptionStatus;
    case stamp::OperatorOption::kHelp: return print_info(stamp::usage_text());
    case stamp::OperatorOption::kVersion: return print_info(stamp::version_text());
    case stamp::OperatorOption::kCheck: return dry_run();
    case stamp::OperatorOption::kNone: break;
  }

  // Opening the terminal reads the user's locale; without a terminal (a boot
  // job) nothing needs it.
  std::unique_ptr<host::Terminal> terminal = host::Terminal::open();
  console::Run run{host::posix_file_system(), host::system_clock()};
  run.exit_at_end = true;
  run.drives = read_drives();
  run.journal_levels = is_journal_stream(STDOUT_FILENO);
  run.error_journal_levels = is_journal_stream(STDERR_FILENO);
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
