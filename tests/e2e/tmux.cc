/*
 * Drives the program inside a private tmux server by running the tmux command once for each action
 * and reading what it prints. `start` writes a shell script that becomes the pane's command; from
 * then on the script reports back through files in the scratch directory: the pid, two dumps of
 * the tty's modes and the exit status. The waits poll either those files or fresh captures of the
 * screen until a deadline. Calls that act on the pane need a successful `start` first, and
 * `terminal_restored` needs the status file to be there.
 */
#include "tmux.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/launch.h"
#include "support/test_run.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{10};
// How long `press_until_exit` lets one round of keys act before it types again.
constexpr std::chrono::milliseconds kRetypeAfter{500};

// Goes into the socket name along with the process id, so that neither two panes in one test
// process nor two test processes running side by side share a server.
std::atomic<int> g_servers{0};

// Runs `argv` (standard input from /dev/null) without TMUX in its
// environment, so that a test run from inside a tmux session still talks
// only to its own server. Returns its output, standard error included, and
// sets `status` (127 when it could not start).
std::string run_tool(const std::vector<std::string>& argv, int* status) {
  int out_fd = testing_support::memory_file("");
  testing_support::Launch launch;
  launch.dir = ".";
  launch.command = argv;
  launch.stdout_fd = out_fd;
  launch.stderr_fd = out_fd;
  launch.unset = {"TMUX"};
  int code = testing_support::wait_program(testing_support::start_program(launch));
  if (status) *status = code;
  // Read only after `wait_program` has returned, so that the output is whole.
  std::string out = testing_support::read_all(out_fd);
  ::close(out_fd);
  return out;
}

// Single quotes stop the shell from expanding anything. A quote inside the text closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '' and so
// still counts as an argument.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// A file that cannot be opened reads as empty. The polling code relies on this: a pid file not yet
// written gives "", which atoi turns into 0.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Blank lines in the middle are kept, so an index still matches a screen row, but the final
// newline adds no line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// `ready` is tried before the clock is looked at, so it runs at least once, and once more after
// the last sleep. The deadline is not checked while `ready` itself runs, so a slow one can overrun
// it.
template <typename Ready>
bool poll_until(Ready ready, std::chrono::milliseconds deadline = kDeadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    if (ready()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Rows for a failure message, numbered from 1.
std::string numbered(const std::vector<std::string>& rows) {
  std::ostringstream out;
  for (size_t i = 0; i < rows.size(); ++i) out << (i + 1 < 10 ? " " : "") << i + 1 << "|" << rows[i] << "\n";
  return out.str();
}

std::string describe(const Screen& screen) {
  std::ostringstream out;
  out << "cursor at row " << screen.cursor_row << ", column " << screen.cursor_col
      << (screen.cursor_visible ? " (visible)" : " (hidden)") << "; screen:\n"
      << numbered(screen.rows);
  return out.str();
}

}  // namespace

// A tmux that cannot be started gives status 127, which counts as not installed.
bool tmux_installed() {
  int status = 0;
  run_tool({"tmux", "-V"}, &status);
  return status == 0;
}

// Returns a reference, so a row outside the screen needs a string that outlives the call: the
// static one. A reference to a real row is good only as long as this Screen.
const std::string& Screen::row(int n) const {
  static const std::string kNone;
  return n >= 1 && n <= int(rows.size()) ? rows[size_t(n - 1)] : kNone;
}

TmuxPane::TmuxPane() {
  socket_ = "tolvarin-" + std::to_string(getpid()) + "-" + std::to_string(g_servers++);
  // mkdtemp writes the chosen name over the X's in place, hence a string that can be modified.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvarin-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  dir_ = pattern;
  work_dir_ = dir_ + "/work";
  std::filesystem::create_directory(work_dir_);
}

TmuxPane::~TmuxPane() {
  if (started_) {
    // Asked before the kill, since afterwards there is no server left to answer.
    std::string socket_path = format("#{socket_path}");
    tmux({"kill-server"});
    // The server leaves its socket behind when killed.
    if (!socket_path.empty()) ::unlink(socket_path.c_str());
  }
  // The overload with an error code does not throw on a file system error, which in a destructor
  // would end the whole test process.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void TmuxPane::write_file(const std::string& name, std::string_view bytes) const {
  std::ofstream out(work_dir_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TmuxPane::read_file(const std::string& name) const { return slurp(work_dir_ + "/" + name); }

// The script moves the status file into place as its last step before sleeping, so once the file
// exists its content is complete and both tty dumps have been taken.
bool TmuxPane::ended() const { return std::filesystem::exists(scratch("status")); }

// Every call names the pane's own socket, and the empty configuration keeps the user's tmux
// settings from changing keys or sizes.
std::string TmuxPane::tmux(const std::vector<std::string>& args, int* status) const {
  std::vector<std::string> argv{"tmux", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_tool(argv, status);
}

// Builds the script line by line and has tmux run it as the pane's command. The order matters:
// save the tty's modes, run the program, keep its status, save the modes again, publish the
// status. In the inner `sh -c`, the first word after the script is $0, here the pid file, and the
// rest are $@, the program with its arguments.
bool TmuxPane::start(const std::vector<std::string>& args, PaneSize size, const Launch& launch) {
  std::string program = "env";
  for (const std::string& e : launch.env) program += " " + shell_quote(e);
  program += " " + shell_quote(TOLVARIN_BINARY);
  std::string shown = "$ tolvarin";
  for (const std::string& a : args) {
    program += " " + shell_quote(a);
    shown += " " + a;
  }
  auto file = [&](const char* name) { return shell_quote(scratch(name)); };
  std::string script;
  // A test killed on its timeout runs no destructor: this watchdog then
  // takes the server, its socket (named in TMUX) and the scratch files down.
  script += "(trap '' HUP; while kill -0 " + std::to_string(getpid()) + "; do sleep 1; done; ";
  // TMUX holds the socket path, the server's pid and a session number, parted by commas; cutting
  // from the first comma leaves the path. Killing the server hangs up the pane's processes, so
  // without the HUP trap the watchdog could die before its rm.
  script += "tmux -L " + shell_quote(socket_) + " kill-server; rm -rf " + shell_quote(dir_) + " \"${TMUX%%,*}\"";
  // The watchdog's messages must stay off the screen that the tests compare, and the script must
  // not wait for it.
  script += ") >/dev/null 2>&1 &\n";
  script += "cd " + shell_quote(work_dir_) + " || exit 1\n";
  // The line a shell would leave above the program: a screen the program
  // did not clear still shows it.
  script += "printf '%s\\n' " + shell_quote(shown) + "\n";
  script += "stty -g > " + file("stty.before") + "\n";
  // The inner shell writes its own pid and becomes the program, so the pid
  // file names the program itself.
  std::string run = "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + file("pid") + " " + program;
  if (launch.background) {
    // Job control puts the job in a process group of its own, away from
    // the terminal's foreground; a job stopped by the terminal is never
    // waited for.
    script += "set -m\n" + run + " &\nwait $!\n";
  } else {
    script += run + "\n";
  }
  // Kept at once, because the stty on the next line would replace $?.
  script += "status=$?\n";
  script += "stty -g > " + file("stty.after") + "\n";
  // Written under another name and then renamed, so that a poll never finds a status file that is
  // still empty.
  script += "echo $status > " + file("status.new") + " && mv " + file("status.new") + " " + file("status") + "\n";
  script += "exec sleep 3600\n";
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before tmux runs it.
  std::ofstream(scratch("pane.sh")) << script;
  int status = 0;
  std::string out = tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(size.cols), "-y",
                          std::to_string(size.rows), "/bin/sh", scratch("pane.sh")},
                         &status);
  started_ = status == 0;
  if (!started_) {
    ADD_FAILURE() << "tmux new-session failed: " << out;
    return false;
  }
  // Tests compare exact rows and columns, so a pane of another size is refused here. `started_`
  // stays true, and the destructor still kills the server.
  std::string actual = format("#{pane_width}x#{pane_height}");
  std::string wanted = std::to_string(size.cols) + "x" + std::to_string(size.rows);
  if (actual != wanted) {
    ADD_FAILURE() << "the pane is " << actual << ", not " << wanted;
    return false;
  }
  return true;
}

void TmuxPane::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"send-keys", "-t", "e2e"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

// With -l tmux looks up no key names: "Enter" is typed as five letters.
void TmuxPane::type(std::string_view text) { tmux({"send-keys", "-t", "e2e", "-l", std::string(text)}); }

void TmuxPane::resize(PaneSize size) {
  tmux({"resize-window", "-t", "e2e", "-x", std::to_string(size.cols), "-y", std::to_string(size.rows)});
}

Screen TmuxPane::screen() {
  // One client call for both, so the rows and the cursor are of one moment.
  std::vector<std::string> lines = split_lines(tmux({"capture-pane", "-p", "-t", "e2e", ";", "display", "-p", "-t",
                                                     "e2e", "#{cursor_y} #{cursor_x} #{cursor_flag}"}));
  Screen screen;
  if (lines.empty()) return screen;
  // The last line is the cursor's, counted from 0 by tmux: "3 11 1" becomes row 4, column 12,
  // visible. It is taken off the list before the rest become the rows.
  std::istringstream cursor(lines.back());
  int visible = 0;
  cursor >> screen.cursor_row >> screen.cursor_col >> visible;
  screen.cursor_row += 1;
  screen.cursor_col += 1;
  screen.cursor_visible = visible == 1;
  lines.pop_back();
  screen.rows = std::move(lines);
  return screen;
}

std::string TmuxPane::capture(bool escapes) {
  std::vector<std::string> args{"capture-pane", "-p", "-t", "e2e"};
  if (escapes) args.push_back("-e");
  return tmux(args);
}

std::string TmuxPane::format(std::string_view fmt) {
  std::string value = tmux({"display", "-p", "-t", "e2e", std::string(fmt)});
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

::testing::AssertionResult TmuxPane::wait_for(const std::function<bool(const Screen&)>& ready, std::string_view what) {
  // Kept outside the lambda so that a timeout shows the very reading that `ready` refused last.
  Screen last;
  if (poll_until([&] { return ready(last = screen()); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "timed out waiting for " << what << "\n" << describe(last);
}

::testing::AssertionResult TmuxPane::wait_for_rows(const std::vector<std::string>& rows, int row, int col) {
  auto matches = [&](const Screen& s) {
    if (s.cursor_row != row || s.cursor_col != col) return false;
    // Runs to the end of the longer list, with rows missing on either side taken as blank.
    // Expecting one row on a 25-row reading thus also requires rows 2 to 25 to be empty, and an
    // empty list asks for a blank screen.
    for (size_t i = 0; i < std::max(rows.size(), s.rows.size()); ++i)
      if (s.row(int(i + 1)) != (i < rows.size() ? rows[i] : std::string())) return false;
    return true;
  };
  std::ostringstream what;
  what << "the cursor at row " << row << ", column " << col << " on this screen:\n" << numbered(rows);
  return wait_for(matches, what.str());
}

// Gives 0 when the deadline passes. Callers must check for that before using kill, where pid 0
// means the caller's own process group.
int TmuxPane::program_pid() {
  int pid = 0;
  poll_until([&] {
    pid = atoi(slurp(scratch("pid")).c_str());
    return pid > 0;
  });
  return pid;
}

std::optional<int> TmuxPane::wait_exit() {
  if (!poll_until([&] { return ended(); })) return std::nullopt;
  return atoi(slurp(scratch("status")).c_str());
}

// Each round types the keys, then watches for the end for up to `kRetypeAfter`; the outer poll
// starts new rounds until `kDeadline`, so 20 s at 500 ms allows about 40. After success the status
// file is there and `wait_exit` returns at once.
std::optional<int> TmuxPane::press_until_exit(const std::vector<std::string>& keys) {
  bool done = poll_until([&] {
    send_keys(keys);
    return poll_until([&] { return ended(); }, kRetypeAfter);
  });
  if (!done) return std::nullopt;
  return wait_exit();
}

::testing::AssertionResult TmuxPane::terminal_restored() {
  if (!ended()) return ::testing::AssertionFailure() << "the program has not ended";
  std::string before = slurp(scratch("stty.before"));
  std::string after = slurp(scratch("stty.after"));
  // Two failed stty runs would leave two equal, empty dumps, so an empty first one counts as a
  // failure.
  if (before.empty() || before != after)
    return ::testing::AssertionFailure() << "tty modes before: " << before << "tty modes after:  " << after;
  // The pane's own view of the modes a program can leave behind.
  const std::string modes =
      "cursor #{cursor_flag} insert #{insert_flag} keypad #{keypad_flag} cursor-keys #{keypad_cursor_flag} "
      "wrap #{wrap_flag} origin #{origin_flag} alternate #{alternate_on} mouse #{mouse_any_flag}";
  // Compared with the pane's answer as one string, so the names and their order must match `modes`
  // exactly; a flag added there needs its default here.
  const std::string defaults = "cursor 1 insert 0 keypad 0 cursor-keys 0 wrap 1 origin 0 alternate 0 mouse 0";
  std::string now = format(modes);
  if (now != defaults) return ::testing::AssertionFailure() << "pane modes: " << now << "\nexpected:   " << defaults;
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
