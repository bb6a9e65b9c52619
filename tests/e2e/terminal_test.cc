// The stamp run, the error report and ends forced from outside, each run in
// a real terminal and each followed by a look at what the terminal was left
// in: the tty's modes, the cursor and the emulator's modes.
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/logs.h"
#include "support/prompts.h"
#include "tmux.h"

namespace {

using e2e::TerminalTest;

namespace prompts = testing_support::prompts;

// The questions as the screen shows them.
const std::string kFirst = prompts::shown(prompts::kMultiNode);
const std::string kMenu = prompts::shown(prompts::kMenu);
const std::string& kHitAnyKey = prompts::kReportPause;
const std::regex kPathNotFound("Path not found in module TOLVARIN at address [0-9A-F]{4}:[0-9A-F]{4}");

using testing_support::record;

// Two logs, the second in a directory that is not there: run error 76 at
// the second node, after the first has been stamped.
void write_failing_setup(e2e::TmuxPane& pane) {
  pane.write_file("TOLVARIN.SET", record("NODE1.LOG") + record("MISSING\\NODE2.LOG"));
}

TEST_F(TerminalTest, StampRunLeavesBlankScreenAndStampedLogs) {
  std::filesystem::create_directory(pane.work_dir() + "/node1");
  pane.write_file("node1/callers.log", "OLD CALLER\r\n\x1a");
  pane.write_file("TOLVARIN.SET", record("NODE1\\CALLERS.LOG") + record("CALLER2.LOG"));
  ASSERT_TRUE(pane.start({}));

  EXPECT_EQ(pane.wait_exit(), 0);
  // Each node's lines are cleared away; the shell's line above is gone too.
  EXPECT_TRUE(pane.wait_for_rows({}, 1, 1));
  EXPECT_TRUE(pane.terminal_restored());

  std::string first = pane.read_file("node1/callers.log");
  ASSERT_GE(first.size(), 12u);
  EXPECT_EQ(first.substr(0, 12), "OLD CALLER\r\n");
  EXPECT_TRUE(std::regex_match(first.substr(12), testing_support::any_stamp())) << first;
  EXPECT_TRUE(std::regex_match(pane.read_file("CALLER2.LOG"), testing_support::any_stamp()));
}

TEST_F(TerminalTest, FailureShowsReportAndWaitsForKey) {
  write_failing_setup(pane);
  ASSERT_TRUE(pane.start({}));

  EXPECT_TRUE(pane.wait_for(
      [](const e2e::Screen& s) {
        return s.row(1).empty() && std::regex_match(s.row(2), kPathNotFound) && s.row(3).empty() &&
               s.row(4) == kHitAnyKey && s.cursor_row == 4 && s.cursor_col == int(kHitAnyKey.size()) + 1;
      },
      "the report and its key prompt"));
  // A stamp run never shows the cursor, not even for the prompt.
  EXPECT_FALSE(pane.screen().cursor_visible);

  // Keys typed during the short pause before the wait are thrown away, so
  // the key is typed again until one lands.
  EXPECT_EQ(pane.press_until_exit({"x"}), 76);
  EXPECT_TRUE(pane.terminal_restored());
  EXPECT_TRUE(std::regex_match(pane.read_file("NODE1.LOG"), testing_support::any_stamp()));
  EXPECT_FALSE(std::filesystem::exists(pane.work_dir() + "/MISSING"));
}

// Signals from outside while the program waits for a key: in the dialogue
// (raw input, cursor shown with the underline shape) and in the error
// report of a stamp run (raw input, cursor hidden).
struct SignalCase {
  const char* name;
  int signal;
  bool in_report;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalEnd : public TerminalTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalEnd, PutsTerminalBack) {
  const SignalCase& c = GetParam();
  if (c.in_report) {
    write_failing_setup(pane);
    ASSERT_TRUE(pane.start({}));
    ASSERT_TRUE(pane.wait_for([](const e2e::Screen& s) { return s.row(4) == kHitAnyKey; }, "the key prompt"));
  } else {
    ASSERT_TRUE(pane.start({"/SET"}));
    ASSERT_TRUE(pane.wait_for([](const e2e::Screen& s) { return s.row(1) == kFirst && s.cursor_visible; },
                              "the first question"));
  }
  int pid = pane.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, c.signal), 0);

  EXPECT_EQ(pane.wait_exit(), 128 + c.signal);
  EXPECT_TRUE(pane.terminal_restored());
}

const SignalCase kSignalCases[] = {
    {"TermInDialogue", SIGTERM, false},
    {"HangupInDialogue", SIGHUP, false},
    {"TermInErrorReport", SIGTERM, true},
    {"HangupInErrorReport", SIGHUP, true},
};

INSTANTIATE_TEST_SUITE_P(Terminal, SignalEnd, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Signals the dialogue lives through. A continue (sent alone, as a shell's
// `fg` does after a stop) and a resize redraw the screen; a stop sent to the
// pane's orphaned process group, as when the program runs straight under
// tmux or ssh, is not carried out by the system, and the program must take
// its terminal back and go on. Afterwards keys still work and the cursor
// the dialogue shows is visible.
struct LiveSignalCase {
  const char* name;
  int signal;
};

void PrintTo(const LiveSignalCase& c, std::ostream* os) { *os << c.name; }

class SignalLived : public TerminalTest, public ::testing::WithParamInterface<LiveSignalCase> {};

TEST_P(SignalLived, DialogueGoesOn) {
  ASSERT_TRUE(pane.start({"/SET"}));
  ASSERT_TRUE(
      pane.wait_for([](const e2e::Screen& s) { return s.row(1) == kFirst && s.cursor_visible; }, "the first question"));
  int pid = pane.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam().signal), 0);

  pane.send_keys({"Y", "Enter"});
  EXPECT_TRUE(pane.wait_for_rows({kFirst + " Y", "", kMenu}, 3, int(kMenu.size()) + 2));
  EXPECT_TRUE(pane.screen().cursor_visible);
  pane.send_keys({"Q", "Enter"});
  EXPECT_TRUE(pane.wait_for_rows({kFirst}, 1, int(kFirst.size()) + 2));
  pane.send_keys({"Q", "Enter"});
  EXPECT_EQ(pane.wait_exit(), 0);
  EXPECT_TRUE(pane.terminal_restored());
}

const LiveSignalCase kLiveSignalCases[] = {
    {"ContinueAlone", SIGCONT},
    {"StopNotCarriedOut", SIGTSTP},
    {"ResizeToTheSameSize", SIGWINCH},
};

INSTANTIATE_TEST_SUITE_P(Terminal, SignalLived, ::testing::ValuesIn(kLiveSignalCases),
                         [](const ::testing::TestParamInfo<LiveSignalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// A stamp run ended from outside while it works through a long table: the
// terminal comes back as it was, and every log holds whole stamps only, the
// ones of the nodes done before the signal.
class SignalInStampRun : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalInStampRun, LeavesTerminalAndWholeStamps) {
  constexpr int kLogs = 8;
  constexpr int kRecords = 40000;
  std::string table;
  for (int i = 0; i < kRecords; ++i) table += record("LOG" + std::to_string(i % kLogs));
  pane.write_file("TOLVARIN.SET", table);
  ASSERT_TRUE(pane.start({}));
  ASSERT_TRUE(pane.wait_for([](const e2e::Screen& s) { return s.row(1).rfind("Printing to LOG", 0) == 0; },
                            "the stamp run under way"));
  int pid = pane.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);

  std::optional<int> status = pane.wait_exit();
  ASSERT_TRUE(status.has_value());
  if (*status == 0) GTEST_SKIP() << "the run ended before the signal arrived";
  EXPECT_EQ(*status, 128 + GetParam());
  EXPECT_TRUE(pane.terminal_restored());
  EXPECT_EQ(pane.read_file("TOLVARIN.SET"), table);
  size_t stamps = 0;
  for (int i = 0; i < kLogs; ++i) {
    std::string log = pane.read_file("LOG" + std::to_string(i));
    ASSERT_EQ(log.size() % 128, 0u) << "LOG" << i;
    for (size_t at = 0; at < log.size(); at += 128)
      ASSERT_TRUE(std::regex_match(log.substr(at, 128), testing_support::any_stamp())) << "LOG" << i << " at " << at;
    stamps += log.size() / 128;
  }
  EXPECT_GT(stamps, 0u);
  EXPECT_LT(stamps, size_t(kRecords));
}

INSTANTIATE_TEST_SUITE_P(Terminal, SignalInStampRun, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Term" : "Hangup");
                         });

}  // namespace
