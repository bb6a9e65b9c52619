// Stamp runs of the built program killed at random moments. Whatever the
// moment, every log holds what it held before, or that with exactly one
// whole stamp at the place the append rule gives; the stamped logs are the
// first ones in node order; and the setup file is never touched.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/node_table.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace {

using testing_support::TempDir;

constexpr int kLogs = 20;
constexpr int kRuns = 300;
// Kills that have to land in the middle of stamping for the runs to mean
// something; a busy machine gets more runs to find them.
constexpr int kMidRunKills = 15;
constexpr int kMaxRuns = 1500;

// The logs as they stand before every run: the append rule's cases, and
// names in another case than the records give.
struct Log {
  std::string record;
  std::string file;  // "" when the log does not exist yet
  std::string bytes;
};

std::vector<Log> make_logs() {
  std::vector<Log> logs;
  for (int i = 1; i <= kLogs; ++i) {
    std::string name = "NODE" + std::to_string(i) + ".LOG";
    std::string text = "caller " + std::to_string(i) + "\r\n";
    switch (i % 5) {
      case 0: logs.push_back({name, "", ""}); break;                                // created by the run
      case 1: logs.push_back({name, name, text}); break;                            // stamp at the end
      case 2: logs.push_back({name, name, text + "\x1a"}); break;                   // over the mark
      case 3: logs.push_back({name, name, "\x1a" + std::string(200, 'x')}); break;  // mark too far back
      case 4: {
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        logs.push_back({name, lower, text + "\x1a" + "junk after the mark"});
        break;
      }
    }
  }
  return logs;
}

size_t append_offset(const std::string& log) {
  size_t tail = log.size() < 128 ? 0 : log.size() - 128;
  size_t mark = log.find('\x1a', tail);
  return mark == std::string::npos ? log.size() : mark;
}

// The stamp the run left in `after`, or "" when the log is as it was.
// Anything else fails the test.
std::string stamp_left(const Log& log, const std::string& after) {
  if (after == log.bytes) return "";
  size_t at = append_offset(log.bytes);
  EXPECT_EQ(after.size(), at + 128) << log.record << ": not one whole stamp";
  EXPECT_EQ(after.substr(0, at), log.bytes.substr(0, at)) << log.record << ": old text changed";
  std::string stamp = after.size() >= at ? after.substr(at) : "";
  EXPECT_TRUE(std::regex_match(stamp, testing_support::any_stamp())) << log.record << ": not a stamp: " << stamp;
  return stamp;
}

// The setting of a run that may be killed. In a sanitizer build, a kill
// during the leak check at exit leaves a torn report of the checker's own,
// so these runs skip it; the runs of the other tests finish and are checked.
std::string killable_asan_options() {
  const char* asan = getenv("ASAN_OPTIONS");
  return "ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
}

pid_t start_stamp_run(const std::string& dir) {
  static const std::string asan = killable_asan_options();
  testing_support::Launch launch;
  launch.dir = dir;
  launch.env = {asan};
  return testing_support::start_program(launch);
}

long long elapsed_us(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(CrashConsistency, KilledStampRunsLeaveWholeStampsOrNone) {
  TempDir dir;
  std::vector<Log> logs = make_logs();
  std::string setup;
  for (const Log& log : logs) setup += nodes::make_record(log.record);
  dir.write_file("TOLVARIN.SET", setup);

  auto restore = [&] {
    for (const Log& log : logs) {
      if (log.file.empty())
        unlink(log.record.c_str());
      else
        dir.write_file(log.file, log.bytes);
    }
  };
  auto log_path = [](const Log& log) { return log.file.empty() ? log.record : log.file; };

  // How long a whole run takes here, so the kills spread over all of it.
  long long whole_us = 0;
  for (int i = 0; i < 3; ++i) {
    restore();
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start_stamp_run(dir.path()), &status, 0);
    whole_us = std::max(whole_us, elapsed_us(start));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const Log& log : logs) EXPECT_NE(stamp_left(log, dir.read_file(log_path(log))), "") << log.record;
  }

  // Half the kills come anywhere in a run; the other half within the span
  // of moments that have caught a run in the middle of stamping so far.
  std::mt19937 random(20240229);
  int killed_mid_run = 0;
  long long mid_first = whole_us, mid_last = 0;
  for (int run = 0; (run < kRuns || killed_mid_run < kMidRunKills) && run < kMaxRuns && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    restore();
    long long from = 0, to = whole_us;
    if (run % 2 && mid_last > 0) {
      long long margin = (mid_last - mid_first) / 4 + 50;
      from = std::max(0LL, mid_first - margin);
      to = mid_last + margin;
    }
    long long delay_us = from + static_cast<long long>(random() % uint64_t(to - from + 1));
    pid_t pid = start_stamp_run(dir.path());
    timespec pause{time_t(delay_us / 1000000), long(delay_us % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    std::string first_stamp;
    int stamped = 0;
    bool gap = false;
    for (const Log& log : logs) {
      std::string stamp = stamp_left(log, dir.read_file(log_path(log)));
      if (stamp.empty()) {
        gap = true;
        continue;
      }
      EXPECT_FALSE(gap) << log.record << " stamped after a log that was not";
      if (first_stamp.empty()) first_stamp = stamp;
      EXPECT_EQ(stamp, first_stamp) << "one run, two different stamps";
      ++stamped;
    }
    if (stamped > 0 && stamped < kLogs) {
      ++killed_mid_run;
      mid_first = std::min(mid_first, delay_us);
      mid_last = std::max(mid_last, delay_us);
    }
    EXPECT_EQ(dir.read_file("TOLVARIN.SET"), setup);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      bool known = name == "TOLVARIN.SET";
      for (const Log& log : logs) known = known || name == log_path(log);
      EXPECT_TRUE(known) << "a stray file: " << name;
    }
  }
  RecordProperty("killed_mid_run", killed_mid_run);
  if (killed_mid_run < kMidRunKills)
    GTEST_SKIP() << "only " << killed_mid_run << " kills landed in the middle of a run on this machine";
}

}  // namespace
