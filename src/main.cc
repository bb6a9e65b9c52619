#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "command_line.h"
#include "console/console.h"
#include "console/printable.h"
#include "console/run.h"
#include "console/run_end.h"
#include "dos/dos_open.h"
#include "dos/drives.h"
#include "host/charset.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/outcome.h"
#include "host/process.h"
#include "host/run_error.h"
#include "host/terminal.h"
#include "host/write_all.h"
#include "setup/setup_dialogue.h"
#include "stamp/check_run.h"
#include "stamp/stamp_run.h"

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Memory kept back from the start and given up at the first allocation the
// host refuses, so that the run can still end as every run ends (its files
// closed, the report, the line on standard error) instead of aborting where
// the allocation failed.
constexpr size_t kReservedBytes = size_t(64) << 10;
void* reserved = nullptr;
constexpr char kOutOfMemoryWords[] = "out of memory";

[[noreturn]] void give_up_reserve() {
  std::free(reserved);
  reserved = nullptr;
  // A second refusal throws at once: the end has what it needs by now.
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// The line for a lack of memory met where there is no run to report it
// through, written as it stands: nothing more is allocated for it.
int say_out_of_memory() {
  static constexpr char kLine[] = "tolvarin: out of memory\n";
  if (host::system_file_system().write(kStandardError, kLine, sizeof kLine - 1) < 0) {
    // Nobody to tell.
  }
  return host::kOutOfMemory;
}

// The program's arguments joined by single spaces: the command-line text.
std::string command_line(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

// Lines on standard error; the journal files each as an error.
void say_error(const std::string& lines) {
  std::string text = lines;
  if (host::is_journal_stream(kStandardError)) {
    text.clear();
    for (size_t at = 0; at < lines.size();) {
      size_t end = std::min(lines.find('\n', at), lines.size() - 1) + 1;
      text += console::kJournalError + lines.substr(at, end - at);
      at = end;
    }
  }
  // Nobody is left to tell a failure of these lines to.
  (void)host::write_all(host::system_file_system(), kStandardError, text);
}

// Writes all of `text` to standard output and closes it, so that a write
// the host refuses, now or only at the close (a network file system), is
// found, as GNU's close_stdout finds it. Returns 0 or the failed result.
long long write_output_and_close(std::string_view text) {
  host::FileSystem& fs = host::system_file_system();
  if (long long trouble = host::write_all(fs, kStandardOutput, text)) return trouble;
  return fs.close(kStandardOutput);
}

void tell_output_trouble(long long error) { say_error("tolvarin: standard output: " + host::reason_of(error) + "\n"); }

// The help and version texts; a text that cannot be written ends with 1.
int print_info(std::string_view text) {
  long long error = write_output_and_close(text);
  if (error) tell_output_trouble(error);
  return error ? 1 : 0;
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
  std::string lines;
  int status = stamp::check_run(host::system_file_system(), drives, lines, kStandardError);
  if (long long error = write_output_and_close(lines)) {
    tell_output_trouble(error);
    return host::run_error_of(error, host::FileOp::kWrite);
  }
  return status;
}

// The run the command line chooses: the dialogue for "/SET", else the
// stamp run. Either ends the run.
[[noreturn]] void start_run(console::Run& run, std::string_view command_line, const dos::DriveMap& drives) {
  // A run as root drops the groups it inherited before it opens any file,
  // the setup file first: they would grant it what no user it acts as has.
  std::string why;
  if (int error = dos::drop_inherited_groups(run.fs, why)) {
    console::note_failure(run, why);
    console::fail(run, error);
  }
  console::clear_screen(run);
  if (program::is_setup_option(command_line)) setup::setup_dialogue(run);
  stamp::stamp_run(run, drives);
}

// The program after its start: the option's job, the dry run, or a run.
int run_program(int argc, char** argv) {
  const program::OptionChoice choice = program::operator_option(argc, argv);
  switch (choice.option) {
    case program::OperatorOption::kRefused:
      // Said before anything else happens: no terminal, no file.
      setlocale(LC_CTYPE, "");
      say_error("tolvarin: " + choice.complaint + " '" + console::printable(choice.word, host::locale_is_utf8()) +
                "'\n" + program::usage_hint());
      return program::kRefusedOptionStatus;
    case program::OperatorOption::kHelp: return print_info(program::usage_text());
    case program::OperatorOption::kVersion: return print_info(program::version_text());
    case program::OperatorOption::kCheck: return dry_run();
    case program::OperatorOption::kNone: break;
  }

  // Opening the terminal reads the user's locale; without a terminal (a boot
  // job) nothing needs it.
  std::unique_ptr<host::Terminal> terminal = host::Terminal::open();
  console::Run run{host::system_file_system(), host::system_clock()};
  const dos::DriveMap drives = read_drives();
  run.exit_at_end = true;
  run.journal_levels = host::is_journal_stream(kStandardOutput);
  run.error_journal_levels = host::is_journal_stream(kStandardError);
  if (terminal)
    console::attach_terminal(run, terminal.get(), host::is_terminal(kStandardInput),
                             host::is_terminal(kStandardOutput));
  // The run leaves the process itself (exit_at_end), whichever way it ends.
  try {
    start_run(run, command_line(argc, argv), drives);
  } catch (const std::bad_alloc&) {
    console::note_failure(run, kOutOfMemoryWords);
    console::fail(run, host::kOutOfMemory);
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::prepare_process();
  reserved = std::malloc(kReservedBytes);
  if (!reserved) return say_out_of_memory();
  std::set_new_handler(give_up_reserve);
  try {
    return run_program(argc, argv);
  } catch (const std::bad_alloc&) {
    // Before the run was set up, in the dry run, or in the report itself.
    return say_out_of_memory();
  }
}
