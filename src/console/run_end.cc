#include "console/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/key_input.h"
#include "console/output.h"
#include "console/printable.h"
#include "host/charset.h"
#include "host/clock.h"
#include "host/outcome.h"
#include "host/run_error.h"
#include "host/write_all.h"

namespace console {
namespace {

constexpr int kStandardError = 2;

constexpr const char* kModuleName = "TOLVARIN";
constexpr int kReportPauseMs = 250;

struct Message {
  host::RunError error;
  std::string_view text;
};

constexpr Message kMessages[] = {
    {host::kIllegalFunctionCall, "Illegal function call"},
    {host::kOutOfMemory, "Out of memory"},
    {host::kDeviceTimeout, "Device timeout"},
    {host::kDeviceFault, "Device fault"},
    {host::kOutOfPaper, "Out of paper"},
    {host::kBadFileNameOrNumber, "Bad file name or number"},
    {host::kFileNotFound, "File not found"},
    {host::kBadFileMode, "Bad file mode"},
    {host::kDeviceIoError, "Device I/O error"},
    {host::kDiskFull, "Disk full"},
    {host::kBadRecordNumber, "Bad record number"},
    {host::kBadFileName, "Bad file name"},
    {host::kTooManyFiles, "Too many files"},
    {host::kDeviceUnavailable, "Device unavailable"},
    {host::kPermissionDenied, "Permission denied"},
    {host::kDiskNotReady, "Disk not ready"},
    {host::kDiskMediaError, "Disk-media error"},
    {host::kPathFileAccessError, "Path/File access error"},
    {host::kPathNotFound, "Path not found"},
};

// After a failure the layer that failed has described (a report, or an end
// with a status of failure), one line on standard error says what and why;
// the report itself stays as it always was.
void tell_what_failed(Run& run, int status) {
  if (status == 0 || run.failure_detail.empty()) return;
  std::string line = std::string(run.error_journal_levels ? kJournalError : "") + "tolvarin: ";
  line += run.failure_detail + "\n";
  // Nothing is left to tell a failure of this line to.
  (void)host::write_all(run.fs, kStandardError, line);
}

// A run as root that became another user says so, whatever its end: the
// records and every log were that user's to reach. Said at the end, once
// the terminal is put back, so that no screen covers it; at the journal's
// err level, where an operator looks for what a boot run did not do as root.
void tell_whose_run(Run& run) {
  if (run.acting_as.empty()) return;
  std::string line = std::string(run.error_journal_levels ? kJournalError : "") + "tolvarin: ";
  line += printable(run.acting_as, host::locale_is_utf8()) + "\n";
  // Nothing is left to tell a failure of this line to.
  (void)host::write_all(run.fs, kStandardError, line);
}

// The report's own text, as the system writes it. A write that fails has
// nobody left to tell: the report is under way already.
void report_text(Run& run, std::string_view text) {
  put_teletype(run, text);
  if (!run.console.stdout_console) static_cast<void>(write_output(run));
}

// The key the report waits for; false when the input ends or fails first.
bool report_key(Run& run) {
  for (;;) {
    KeyRead read = try_read_key(run);
    if (read.outcome == KeyOutcome::kKey) return true;
    if (read.outcome != KeyOutcome::kNone) return false;
    flush_screen(run);
    wait_for_input(run);
  }
}

// Puts the terminal back and leaves; the terminal object itself outlives
// the run, so a second restore from the entry is harmless.
[[noreturn]] void leave(Run& run, int status) {
  flush_screen(run);
  if (run.console.terminal) run.console.terminal->restore();
  tell_whose_run(run);
  tell_what_failed(run, status);
  // Everything is written and closed by now. Unwinding the stack to the
  // entry would cost more than the rest of a stamp run (a static program
  // sorts its unwind tables at its first throw).
  if (run.exit_at_end) std::_Exit(status);
  throw RunEnd{status};
}

}  // namespace

std::string_view run_error_message(int error) {
  for (const Message& m : kMessages)
    if (m.error == error) return m.text;
  return "Unprintable error";
}

std::string location_code(const Site& site) {
  // The file's own name, not its path, so a build in another folder reports
  // the same code.
  std::string_view file = site.file_name();
  if (size_t slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : file) hash = (hash ^ c) * 16777619u;
  unsigned segment = (hash >> 16 ^ hash) & 0xffff;
  char code[10];
  std::snprintf(code, sizeof code, "%04X:%04X", segment, site.line & 0xffff);
  return code;
}

std::string error_report_line(int error, const Site& site) {
  std::string line = "\r\n";
  line += run_error_message(error);
  line += " in module ";
  line += kModuleName;
  line += " at address ";
  line += location_code(site);
  line += "\r\n";
  return line;
}

int close_all(Run& run) {
  int first = 0;
  for (host::OpenFile* file : run.open_files.entered())
    if (int rc = host::close_file(run.fs, *file); rc < 0 && first == 0) first = rc;
  return first;
}

void note_failure(Run& run, std::string detail) {
  if (run.failed_with) return;
  run.failure_detail = std::move(detail);
}

void note_own_file_trouble(Run& run, const std::string& file, const std::string& reason) {
  bool utf8 = host::locale_is_utf8();
  note_failure(run, printable(file, utf8) + ": " + printable(reason, utf8));
}

void fail_on(Run& run, long long rc, host::FileOp op, Site site) {
  if (rc < 0) fail(run, host::run_error_of(rc, op), site);
}

void fail_on_output(Run& run, int rc, Site site) {
  // A write that fails during the report is not reported again.
  if (rc >= 0 || run.failed_with) return;
  // Whatever node the run is at, the failure is not its log's.
  note_own_file_trouble(run, "standard output", host::reason_of(rc));
  fail(run, host::run_error_of(rc, host::FileOp::kWrite), site);
}

void end_program(Run& run, int status) {
  // Input that ends during the report's key wait still ends as a failure.
  if (run.failed_with) leave(run, run.failed_with);
  // A close can be where a network file system or a failing disk first
  // says no: the file and the reason are named like any other failure.
  int first = 0;
  for (host::OpenFile* file : run.open_files.entered()) {
    const std::string path = file->path;
    if (int rc = host::close_file(run.fs, *file); rc < 0 && first == 0) {
      first = rc;
      note_own_file_trouble(run, path, host::reason_of(rc));
    }
  }
  fail_on(run, first, host::FileOp::kClose);
  start_line_of_text(run);
  fail_on_output(run, write_output(run));
  leave(run, status);
}

void fail(Run& run, int error, Site site) {
  if (run.failed_with) leave(run, run.failed_with);  // a fault inside the report itself
  run.failed_with = error;
  std::string report = error_report_line(error, site);
  // The journal takes kJournalError off the line and files it as an error. Each of
  // its lines is an entry, with a CR kept as part of it: the report goes
  // there as one line ended by LF, after a line end only where a line is
  // still open.
  if (run.journal_levels) {
    const RedirectedOutput& out = run.console.output;
    bool open_line = out.col != 1 || out.pending_wrap;
    report = (open_line ? "\n" : "") + std::string(kJournalError) + report.substr(2, report.size() - 4) + "\n";
  }
  report_text(run, report);
  close_all(run);
  // A job in the background would only be stopped by a wait for a key.
  bool on_console = run.console.stdin_console && (run.console.stdout_console || run.console.output.lines);
  if (on_console && run.console.terminal->in_foreground()) {
    report_text(run, "\r\nHit any key to return to system");
    flush_screen(run);
    run.clock.pause_ms(kReportPauseMs);
    discard_typed_keys(run);
    if (!report_key(run)) leave(run, error);
    report_text(run, "\r\n");
  }
  start_line_of_text(run);
  static_cast<void>(write_output(run));
  leave(run, error);
}

}  // namespace console
