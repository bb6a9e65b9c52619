// What the dialogue may cost a sysop's terminal, often a slow serial line
// or SSH: the bytes sent for one echoed key, and the CPU burnt while it
// waits for the next one. The program runs on a pty of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "budget_tools.h"
#include "support/pty_session.h"
#include "support/test_run.h"

namespace {

using testing_support::PtySession;
using testing_support::TempDir;

constexpr int kTimeoutMs = 30000;
constexpr size_t kEchoBytes = 1;
constexpr double kIdleCpuMs = 10;
constexpr auto kIdleWait = std::chrono::seconds(3);

// A setup file to start from, written before the program starts.
struct SetupFile {
  explicit SetupFile(const TempDir& dir, const std::string& bytes) { dir.write_file("TOLVARIN.SET", bytes); }
};

class Dialogue {
 public:
  explicit Dialogue(const std::string& setup = "")
      : setup_(dir_, setup), pty_(dir_.path(), {TOLVARIN_BINARY, "/SET"}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"}) {}
  PtySession& pty() { return pty_; }
  // Sends each key and waits for the program to settle after it.
  bool answer(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      pty_.send(key);
      if (!pty_.wait_idle(kTimeoutMs)) return false;
    }
    return true;
  }

 private:
  TempDir dir_;
  SetupFile setup_;
  PtySession pty_;
};

#define START_OR_SKIP(d)            \
  ASSERT_TRUE((d).pty().started()); \
  if (!(d).pty().can_observe()) GTEST_SKIP() << "cannot see what the program waits in (/proc/PID/syscall)"

// ---------------------------------------------------------------------------
// The bytes of a step of the dialogue: an echoed key, and steps that redraw
// more than one cell

std::vector<std::string> keys_of(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct StepCase {
  const char* name;
  int records;                      // of 50 characters, in the setup file at start
  std::vector<std::string> before;  // keys that lead to the step
  std::string key;                  // the key whose answer is counted
  std::string shows;                // text the answer must hold
  size_t limit;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

std::string full_records(int count) {
  std::string table;
  for (int n = 1; n <= count; ++n) {
    std::string path = "C:\\BBS\\NODE" + std::to_string(n) + "\\";
    path += std::string(50 - path.size() - 4, 'X') + ".LOG";
    table += path;
  }
  return table;
}

class DialogueStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(DialogueStep, CostsAtMostItsBudget) {
  const StepCase& c = GetParam();
  Dialogue d(full_records(c.records));
  START_OR_SKIP(d);
  ASSERT_TRUE(d.pty().wait_idle(kTimeoutMs)) << "the first question never settled";
  ASSERT_TRUE(d.answer(c.before));
  d.pty().take();
  ASSERT_TRUE(d.answer({c.key}));
  std::string sent = d.pty().take();
  RecordProperty("bytes", std::to_string(sent.size()));
  EXPECT_NE(sent.find(c.shows), std::string::npos) << sent;
  EXPECT_LE(sent.size(), c.limit) << sent;
}

INSTANTIATE_TEST_SUITE_P(
    Budget, DialogueStep,
    ::testing::Values(StepCase{"FirstQuestion", 0, {}, "y", "Y", kEchoBytes},
                      StepCase{"MenuChoice", 0, {"Y", "\r"}, "l", "L", kEchoBytes},
                      StepCase{"NodeNumber", 0, {"Y", "\r", "E", "\r"}, "7", "7", kEchoBytes},
                      StepCase{"PathFieldFirstKey", 0, {"N", "\r"}, "c", "C", kEchoBytes},
                      StepCase{"PathFieldAfterBackspace", 0, {"N", "\r", "C", "\x7f"}, "d", "D", kEchoBytes},
                      StepCase{"PathFieldNearItsEnd", 0,
                               std::vector<std::string>{"N", "\r"} + keys_of(std::string(48, 'X')), "z", "Z",
                               kEchoBytes},
                      StepCase{"Backspace", 0, {"N", "\r", "C"}, "\x7f", " ", 3},
                      // The first add: the first question goes with the path.
                      StepCase{"MenuAfterFirstAdd", 0,
                               std::vector<std::string>{"Y", "\r", "A", "\r"} + keys_of("C:\\N1.LOG"), "\r", "", 16},
                      // The second add: the first question is gone since the first.
                      StepCase{"MenuAfterAdd", 1,
                               std::vector<std::string>{"Y", "\r", "A", "\r"} + keys_of("C:\\N2.LOG") +
                                   std::vector<std::string>{"\r", "A", "\r"} + keys_of("C:\\N3.LOG"),
                               "\r", "", 16},
                      StepCase{"FullListPage", 30, {"Y", "\r", "L"}, "\r", "Caller's Log #23: ", 1700}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Line ends

// A line end is the CR LF the program writes, on a terminal it draws on
// and on one that gets lines: the terminal adds no CR of its own.
TEST(LineEnds, ReachTheTerminalAsTheTwoBytesWritten) {
  for (const char* term : {"TERM=xterm-256color", "TERM=dumb"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    SetupFile setup(dir, full_records(30));
    PtySession pty(dir.path(), {TOLVARIN_BINARY, "/SET"}, {term, "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(pty.started());
    if (!pty.can_observe()) GTEST_SKIP() << "cannot see what the program waits in (/proc/PID/syscall)";
    ASSERT_TRUE(pty.wait_idle(kTimeoutMs));
    for (const char* key : {"Y", "\r", "L", "\r"}) {
      pty.send(key);
      ASSERT_TRUE(pty.wait_idle(kTimeoutMs));
    }
    std::string sent = pty.take();
    EXPECT_NE(sent.find("Caller's Log #23: "), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("\r\r"), std::string::npos) << sent;
  }
}

// ---------------------------------------------------------------------------
// System calls for an echoed key

// The system calls of a dialogue that types `keys` into the path field of
// a single node and quits there, each key sent once the one before has been
// echoed.
size_t calls_of_dialogue(const std::string& keys) {
  TempDir dir;
  std::string trace = dir.path() + "/trace.txt";
  PtySession pty(dir.path(),
                 {budget::strace_path(), "-f", "-qq", "-e", "signal=none", "-o", trace, TOLVARIN_BINARY, "/SET"},
                 {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
  EXPECT_TRUE(pty.started());
  // Each answer in turn, waited for on the terminal.
  auto answer = [&](const std::string& key, const std::string& shows) {
    pty.take();
    pty.send(key);
    EXPECT_TRUE(pty.wait_for_text(shows, kTimeoutMs)) << "no " << shows << " after " << key;
  };
  EXPECT_TRUE(pty.wait_for_text("(Y/N/Q)? ", kTimeoutMs));
  answer("N", "N");
  answer("\r", "log? ");
  for (char key : keys) answer(std::string(1, key), std::string(1, key));
  answer("\r", "(Y/N/Q)? ");
  answer("Q", "Q");
  pty.send("\r");
  int status = pty.wait_exit(kTimeoutMs);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return budget::lines_of(dir.read_file("trace.txt")).size();
}

// Reading the key, drawing its echo, and the wait for the next one.
TEST(EchoedKey, TakesAtMostThreeSystemCalls) {
  constexpr double kCallsPerKey = 3;
  if (budget::kSanitized) GTEST_SKIP() << budget::kSanitizer;
  if (budget::strace_path().empty()) GTEST_SKIP() << budget::kNoStrace;
  const std::string more = "BBS\\NODE1\\CALLERS.LOG";
  size_t one = calls_of_dialogue("C");
  size_t many = calls_of_dialogue("C" + more);
  double per_key = double(many - one) / double(more.size());
  RecordProperty("calls_per_key", std::to_string(per_key));
  EXPECT_LE(per_key, kCallsPerKey) << one << " calls with 1 key, " << many << " with " << more.size() + 1;
}

// The instructions of a dialogue that answers the first question with "Y"
// and Backspace in turn, `keys` keys in all, each sent once the one before
// has been echoed, and quits; 0 when callgrind cannot run here.
double instructions_of_dialogue(int keys) {
  TempDir dir;
  return budget::instructions_on_terminal(dir.path(), {TOLVARIN_BINARY, "/SET"}, {"TERM=xterm", "LC_ALL=C.UTF-8"},
                                          [keys](PtySession& pty) {
                                            if (!pty.wait_for_text("(Y/N/Q)? ", kTimeoutMs)) return false;
                                            for (int k = 0; k < keys; ++k) {
                                              bool backspace = k % 2 == 1;
                                              pty.take();
                                              pty.send(backspace ? "\x7f" : "Y");
                                              if (!pty.wait_for_text(backspace ? "\b \b" : "Y", kTimeoutMs))
                                                return false;
                                            }
                                            pty.send("Q");
                                            pty.send("\r");
                                            return true;
                                          });
}

// An echoed key is a frame of one changed cell: the frame compares the rows
// written since the last one, and the cursor's way is chosen by the lengths
// of the ways there (19,560 instructions when every frame went through the
// whole screen and built each way as a string; 4,164 since).
TEST(EchoedKey, StaysWithinItsInstructionBudget) {
  constexpr double kInstructionsPerKey = 6000;
  if (std::string why = budget::why_instructions_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
  constexpr int kFew = 2, kMany = 42;
  double few = instructions_of_dialogue(kFew), many = instructions_of_dialogue(kMany);
  if (few == 0 || many == 0) GTEST_SKIP() << "callgrind cannot run here";
  double per_key = (many - few) / (kMany - kFew);
  RecordProperty("instructions_per_key", std::to_string(per_key));
  EXPECT_LE(per_key, kInstructionsPerKey);
}

// ---------------------------------------------------------------------------
// CPU while waiting for a key

// utime + stime of `pid`, in milliseconds.
double cpu_ms(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  char text[1024] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  std::string stat(text, n);
  // Fields after the command name, which sits in parentheses: state is the
  // first of them, utime the twelfth and stime the thirteenth.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  if (f.size() < 13) return -1;
  return double(std::stoll(f[11]) + std::stoll(f[12])) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct IdleCase {
  const char* name;
  std::vector<std::string> before;
};
void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

class IdleWait : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleWait, BurnsNoCpu) {
#ifdef TOLVARIN_SANITIZED
  GTEST_SKIP() << "a sanitizer build measures the sanitizer's own work on each wake-up";
#endif
  Dialogue d;
  START_OR_SKIP(d);
  ASSERT_TRUE(d.pty().wait_for_text("Are you running", kTimeoutMs));
  for (const std::string& key : GetParam().before) d.pty().send(key);
  // Asleep is enough: a wait that wakes up again and again is the fault
  // this looks for.
  ASSERT_TRUE(d.pty().wait_asleep(kTimeoutMs));
  double before = cpu_ms(d.pty().pid());
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(kIdleWait);
  double after = cpu_ms(d.pty().pid());
  RecordProperty("cpu_ms", std::to_string(after - before));
  EXPECT_LT(after - before, kIdleCpuMs);
  // Still waiting for a key, not gone.
  d.pty().send("q");
  EXPECT_TRUE(d.pty().wait_asleep(kTimeoutMs));
}

INSTANTIATE_TEST_SUITE_P(Budget, IdleWait,
                         ::testing::Values(IdleCase{"AtFirstQuestion", {}},
                                           // A dropped escape sequence leaves no wait running.
                                           IdleCase{"AfterUnfinishedEscape", {"\x1b["}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
