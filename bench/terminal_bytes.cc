// Bytes the program sends to a terminal for the things a sysop does in the
// dialogue, counted on a pty (80x25). Prints one "name value" line each.
//
//   terminal_bytes PROGRAM WORKDIR [TERM]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kPagePaths = 24;  // a full first page, and one more behind the pause

std::string program;
std::string workdir;
std::string term = "xterm";

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "terminal_bytes: %s\n", what);
  std::exit(1);
}

// 50 characters wide: the widest record a List page shows.
constexpr const char* kWidePath = "C:\\BBS\\NODES\\NODE%03d\\LOGS\\CALLERS.LOG\\ARCHIVE\\XYZ";

void write_setup_file(int records, const char* pattern) {
  std::ofstream out(workdir + "/TOLVARIN.SET", std::ios::binary | std::ios::trunc);
  for (int n = 1; n <= records; ++n) {
    char path[64];
    int length = std::snprintf(path, sizeof path, pattern, n);
    std::string record(path, size_t(length));
    record.resize(50, ' ');
    out.write(record.data(), 50);
  }
}

struct Dialogue {
  testing_support::PtySession pty;
  explicit Dialogue(const std::vector<std::string>& args) : pty(workdir, args, {"TERM=" + term, "LC_ALL=C.UTF-8"}) {
    if (!pty.started()) die("cannot start the program on a pty");
  }
  // Bytes written in answer to `keys`.
  size_t answer(const std::string& keys) {
    pty.send(keys);
    if (!pty.wait_idle(kTimeoutMs)) die("the program did not settle");
    return pty.take().size();
  }
};

void report(const char* name, size_t value) { std::printf("%s %zu\n", name, value); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: terminal_bytes PROGRAM WORKDIR [TERM]");
  program = argv[1];
  workdir = argv[2];
  if (argc > 3) term = argv[3];
  write_setup_file(kPagePaths, kWidePath);

  {
    Dialogue d({program, "/SET"});
    if (!d.pty.can_observe()) die("cannot see what the program waits in (/proc/PID/syscall)");
    if (!d.pty.wait_idle(kTimeoutMs)) die("the program did not settle");
    report("first_screen", d.pty.take().size());
    report("echo_first_question", d.answer("N"));
    report("backspace_first_question", d.answer("\x7f"));
    d.answer("N");
    report("next_question", d.answer("\r"));
    report("echo_path_field", d.answer("A"));
    report("backspace_path_field", d.answer("\x7f"));
    size_t typed = 0;
    for (char c : std::string("C:\\BBS\\NODE1\\CALLERS.LOG")) typed += d.answer(std::string(1, c));
    report("path_of_24_keys", typed);
  }
  {
    Dialogue d({program, "/SET"});
    if (!d.pty.wait_idle(kTimeoutMs)) die("the program did not settle");
    d.pty.take();
    d.answer("Y");
    report("menu_below_question", d.answer("\r"));
    d.answer("L");
    report("list_page", d.answer("\r"));
    report("list_record_after_pause", d.answer("\r"));
    report("cleared_screen_and_menu", d.answer("\r"));
  }
  // A stamp run on the terminal, as at boot on the console: what each node
  // adds to the line.
  size_t stamp_bytes[2] = {};
  const int nodes[2] = {1, 11};
  for (int i = 0; i < 2; ++i) {
    write_setup_file(nodes[i], "LOG%03d.TXT");
    testing_support::PtySession pty(workdir, {program}, {"TERM=" + term, "LC_ALL=C.UTF-8"});
    if (!pty.started() || pty.wait_exit(kTimeoutMs) != 0) die("the stamp run failed");
    stamp_bytes[i] = pty.take().size();
  }
  report("stamp_run_per_node", (stamp_bytes[1] - stamp_bytes[0]) / 10);
  return 0;
}
