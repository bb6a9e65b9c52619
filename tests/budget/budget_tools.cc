/*
 * Measures a program by running it under callgrind and reading back the total that tool leaves in
 * a file. The measuring functions differ in which part of the run is counted and in whether it
 * runs detached or on a pty. A total of 0 stands for no count, so callers must test for it before
 * comparing. Each run writes callgrind.out in the given folder, so runs at the same time need
 * folders of their own.
 */
#include "budget_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/launch.h"
#include "support/pty_session.h"
#include "support/test_run.h"

namespace budget {

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to the two usual folders; empty entries are passed over, not taken as
  // the current folder.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

std::string why_instructions_are_not_counted() {
  if (kSanitized) return kSanitizer;
#ifndef __OPTIMIZE__
  // In an unoptimized build this return comes first and the valgrind lookup below is not reached.
  return "an unoptimized build counts the compiler's work left undone";
#endif
  if (find_in_path("valgrind").empty()) return "valgrind is missing (Debian package valgrind)";
  return "";
}

int run_detached(const std::string& dir, const std::vector<std::string>& argv, bool as_nobody) {
  testing_support::Launch launch;
  launch.dir = dir;
  launch.command = argv;
  launch.limits.unprivileged = as_nobody;
  return testing_support::wait_program(testing_support::start_program(launch));
}

const std::string& strace_path() {
  // Looked up and probed on the first call, then kept for the life of the process.
  static const std::string path = [] {
    std::string found = find_in_path("strace");
    if (found.empty()) return found;
    testing_support::TempDir probe;
    // Being installed is not enough, as tracing may be forbidden: a trial trace of /bin/true must
    // exit with 0.
    return run_detached(probe.path(), {found, "-qq", "-o", "/dev/null", "/bin/true"}) == 0 ? found : "";
  }();
  return path;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

namespace {

constexpr int kTerminalRunMs = 120000;

// The callgrind command for `argv` that writes its counts to `out`, with
// `collect` saying which.
std::vector<std::string> callgrind_command(const std::string& out, const std::vector<std::string>& collect,
                                           const std::vector<std::string>& argv) {
  // Valgrind takes its own options ahead of the program's name, so `collect` has to come before
  // `argv`.
  std::vector<std::string> command = {find_in_path("valgrind"), "--tool=callgrind", "--callgrind-out-file=" + out};
  command.insert(command.end(), collect.begin(), collect.end());
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

// The total callgrind wrote to `out`; 0 when it wrote none.
double callgrind_total(const std::string& out) {
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // The summary line: "summary: N" (or "totals: N").
  for (const std::string& line : lines_of(text.str()))
    if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0)
      return std::strtod(line.c_str() + line.find(' ') + 1, nullptr);
  return 0;
}

// The instructions callgrind counts for `argv`, with `collect` saying which.
double callgrind_summary(const std::string& dir, const std::vector<std::string>& collect,
                         const std::vector<std::string>& argv) {
  if (find_in_path("valgrind").empty()) return 0;
  std::string out = dir + "/callgrind.out";
  // A run that failed gives no figure, even if callgrind wrote one.
  if (run_detached(dir, callgrind_command(out, collect, argv)) != 0) return 0;
  return callgrind_total(out);
}

}  // namespace

double instructions_of(const std::string& dir, const std::vector<std::string>& argv) {
  // From main on: the program's own work, not the dynamic loader's.
  return callgrind_summary(dir, {"--toggle-collect=main"}, argv);
}

double instructions_on_terminal(const std::string& dir, const std::vector<std::string>& argv,
                                const std::vector<std::string>& env,
                                const std::function<bool(testing_support::PtySession&)>& drive) {
  if (find_in_path("valgrind").empty()) return 0;
  std::string out = dir + "/callgrind.out";
  testing_support::PtySession pty(dir, callgrind_command(out, {"--toggle-collect=main"}, argv), env);
  if (!pty.started() || (drive && !drive(pty))) return 0;
  // Callgrind writes its total as the program ends, so the exit is waited for before the file is
  // read.
  int status = pty.wait_exit(kTerminalRunMs);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return callgrind_total(out);
}

double instructions_outside_main(const std::string& dir, const std::vector<std::string>& argv) {
  // Counting from the first instruction, off while main runs.
  return callgrind_summary(dir, {"--toggle-collect=main", "--collect-atstart=yes"}, argv);
}

}  // namespace budget
