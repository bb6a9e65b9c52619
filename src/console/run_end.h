// How every run ends: the normal end and the error report. Neither returns:
// each carries out the end in order, then leaves the process (the program)
// or throws `RunEnd` to the caller (a test or a fuzz target, through the
// test kit's end_status).
#pragma once

#include <string>
#include <string_view>

#include "console/run.h"
#include "console/site.h"
#include "host/outcome.h"

namespace console {

// What starts a line the journal files at its error level; it takes the
// mark off the line.
inline constexpr char kJournalError[] = "<3>";

// Closes every file in the run's list of open files, puts the terminal back
// as it was found and ends with `status`.
[[noreturn]] void end_program(Run& run, int status = 0);

// The error report for run error `error`, raised at `site`: one line on
// standard output, every file closed, on the console a key to return, then
// the end with the run error as exit status.
[[noreturn]] void fail(Run& run, int error, Site site = Site::current());

// Fails with the run error of host result `rc` (a failed result) met during
// `op`; a result of 0 or more is no failure and returns.
void fail_on(Run& run, long long rc, host::FileOp op, Site site = Site::current());

// Fails with the run error of `rc`, what writing buffered standard output
// returned (a failed result), naming standard output as what failed; 0 or more
// is no failure and returns, and so does any result during the report.
void fail_on_output(Run& run, int rc, Site site = Site::current());

// Notes what the failure about to be reported is, in the words of the layer
// that failed, for the line on standard error; keeps what a failure already
// noted. `detail` is printable text.
void note_failure(Run& run, std::string detail);
// The same for `file`, a file of the run's own and no node's, and the
// host's `reason`.
void note_own_file_trouble(Run& run, const std::string& file, const std::string& reason);

// The report's message for a run error.
std::string_view run_error_message(int error);

// Two groups of four hex digits naming a call site, stable across builds of
// the same source.
std::string location_code(const Site& site);

// The line `fail` writes, CR LF on both sides.
std::string error_report_line(int error, const Site& site);

// Closes every file in the run's list, in the order entered. Text buffered for a file and not written yet is
// dropped: it reaches its file whole or not at all. Returns the first failed
// result, or 0.
int close_all(Run& run);

}  // namespace console
