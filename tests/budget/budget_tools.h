// What the budgets share: the tools that count (strace, callgrind), found
// once, and the run of the built program as a boot job runs it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace budget {

#ifdef TOLVARIN_SANITIZED
// The sanitizers' run-time makes calls of its own and cannot run traced.
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

inline constexpr const char* kNoStrace =
    "strace is missing or may not trace here (Debian package strace; ptrace must be allowed)";
inline constexpr const char* kSanitizer = "a sanitizer build measures the sanitizer";

// Why callgrind's count of the program's instructions would mean nothing
// here or cannot be made (a sanitizer build, an unoptimized one, no
// valgrind); empty when it can be made.
std::string why_instructions_are_not_counted();

// The program `name` in PATH, or empty.
std::string find_in_path(const std::string& name);

// Runs `argv` in `dir` as a boot job runs: a session of its own with no
// terminal, standard input and output on /dev/null; with `as_nobody`, as the
// user nobody when started as root. Returns its exit status.
int run_detached(const std::string& dir, const std::vector<std::string>& argv, bool as_nobody = false);

// strace, when it is installed and may trace here; empty otherwise.
const std::string& strace_path();

// The lines of `text` that are not empty.
std::vector<std::string> lines_of(const std::string& text);

// The user-space instructions callgrind counts for `argv` run in `dir` as
// run_detached runs it; 0 when callgrind cannot run here.
double instructions_of(const std::string& dir, const std::vector<std::string>& argv);

// The same, for `argv` run on a pty of 80x25 that is its controlling
// terminal, with `env` as its whole environment, and `drive` (when given)
// typing at it until it ends; 0 also when `drive` says it could not.
double instructions_on_terminal(const std::string& dir, const std::vector<std::string>& argv,
                                const std::vector<std::string>& env,
                                const std::function<bool(testing_support::PtySession&)>& drive = {});

// The same, counted outside main only: the dynamic loader, the C library's
// start and the end after main returns.
double instructions_outside_main(const std::string& dir, const std::vector<std::string>& argv);

}  // namespace budget
