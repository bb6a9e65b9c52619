// The setup file shared by several runs at once: dialogues adding at the
// same moment, a stamp run while a dialogue adds the first record. Each
// dialogue is held at its path question until the other run has done its
// part, so the outcome is exact, not a matter of luck.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/node_table.h"
#include "support/launch.h"
#include "support/prompts.h"
#include "support/test_run.h"

namespace nodes {
namespace {

using testing_support::Launch;
using testing_support::start_program;
using testing_support::TempDir;
using testing_support::wait_program;
namespace prompts = testing_support::prompts;

constexpr int kWaitMs = 10000;

// A dialogue of the built program, answered through a pipe and read back
// through another.
class Dialogue {
 public:
  explicit Dialogue(const TempDir& dir) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    Launch launch;
    launch.dir = dir.path();
    launch.args = {"/SET"};
    launch.stdin_fd = in[0];
    launch.stdout_fd = out[1];
    pid_ = start_program(launch);
    ::close(in[0]);
    ::close(out[1]);
    keys_ = in[1];
    screen_ = out[0];
  }
  ~Dialogue() {
    if (keys_ >= 0) ::close(keys_);
    ::close(screen_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_program(pid_);
    }
  }

  void type(const std::string& keys) { ASSERT_EQ(::write(keys_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Reads the transcript until it holds `text` behind what an earlier call
  // found; false after the wait.
  bool shows(const std::string& text) {
    size_t at;
    while ((at = seen_.find(text, from_)) == std::string::npos) {
      pollfd ready{screen_, POLLIN, 0};
      if (poll(&ready, 1, kWaitMs) <= 0) return false;
      char buffer[4096];
      ssize_t n = ::read(screen_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, size_t(n));
    }
    from_ = at + text.size();
    return true;
  }

  int finish() {
    ::close(keys_);
    keys_ = -1;
    int status = wait_program(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  int screen_ = -1;
  std::string seen_;
  size_t from_ = 0;
};

std::vector<std::string> records_of(const std::string& table) {
  std::vector<std::string> records;
  for (size_t at = 0; at + kRecordSize <= table.size(); at += kRecordSize)
    records.push_back(record_path(table.substr(at, kRecordSize)));
  return records;
}

// Two dialogues are asked for the same record number; the record that
// comes second is written behind the first, or refused when the first has
// filled the table: the count and the limit are taken again at the write.
TEST(SharedTable, DialoguesAddingAtOnceKeepEveryRecord) {
  struct Case {
    const char* name;
    int before;               // records N1, N2, ... already there
    std::string second_sees;  // after its answer
    bool second_kept;
  };
  const Case cases[] = {
      {"both records kept, one behind the other", 1, "Do you wish to", true},
      {"the second refused at the limit", 99, prompts::kAddRefused, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> want;
    std::string table;
    for (int n = 1; n <= c.before; ++n) {
      want.push_back("N" + std::to_string(n));
      table += make_record(want.back());
    }
    dir.write_file("TOLVARIN.SET", table);
    const std::string prompt = prompts::add_prompt(c.before + 1);
    Dialogue a(dir), b(dir);
    a.type("Y\rA\r");
    b.type("Y\rA\r");
    ASSERT_TRUE(a.shows(prompt));
    ASSERT_TRUE(b.shows(prompt));
    a.type("A.LOG\r");
    ASSERT_TRUE(a.shows("Do you wish to"));
    b.type("B.LOG\r");
    EXPECT_TRUE(b.shows(c.second_sees));
    a.type("Q\rQ\r");
    b.type("Q\rQ\r");
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    want.push_back("A.LOG");
    if (c.second_kept) want.push_back("B.LOG");
    EXPECT_EQ(records_of(dir.read_file("TOLVARIN.SET")), want);
  }
}

// The dialogue has created the still empty setup file and asks for the
// first path: a stamp run leaves the file to it and says why it stops.
TEST(SharedTable, AStampRunLeavesTheFileADialogueIsFilling) {
  TempDir dir;
  Dialogue a(dir);
  a.type("Y\rA\r");
  ASSERT_TRUE(a.shows(prompts::add_prompt(1)));
  ASSERT_TRUE(dir.exists("TOLVARIN.SET"));

  testing_support::ProgramRun stamp = testing_support::run_built(dir.path(), {});
  EXPECT_EQ(stamp.status, 53);
  EXPECT_NE(stamp.out.find("Sorry, cannot find setup file."), std::string::npos) << stamp.out;
  EXPECT_EQ(stamp.err,
            "tolvarin: TOLVARIN.SET: it is empty, but another process has it open, so it was kept; run 'tolvarin /SET' "
            "here\n");
  EXPECT_TRUE(dir.exists("TOLVARIN.SET"));

  a.type("C:\\BBS\\NODE1.LOG\rQ\rQ\r");
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), make_record("C:\\BBS\\NODE1.LOG"));
}

// Nobody else holds it: the empty file goes, as it always did.
TEST(SharedTable, AStampRunRemovesAnEmptyFileNobodyHolds) {
  TempDir dir;
  dir.write_file("TOLVARIN.SET", "");
  std::string out;
  EXPECT_EQ(testing_support::run_program(dir.path(), {}, "", out), 53);
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

// The name the run read must still be the empty file's own entry: a link
// stays, and so does the file it leads to, whichever folder that lies in.
TEST(SharedTable, AnEmptySetupFileReachedByALinkIsKept) {
  struct Case {
    const char* name;
    const char* target;
  };
  const Case cases[] = {
      {"beside the link", "KEEP.DAT"},
      {"in another case beside it", "tolvarin.set"},
      {"in a folder below", "SUB/KEEP.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir("SUB", 0755), 0);
    dir.write_file(c.target, "");
    dir.write_file("OTHER.DAT", "other");
    ASSERT_EQ(symlink(c.target, "TOLVARIN.SET"), 0);
    testing_support::ProgramRun stamp = testing_support::run_built(dir.path(), {});
    EXPECT_EQ(stamp.status, 53);
    EXPECT_EQ(stamp.err,
              "tolvarin: TOLVARIN.SET: it is empty, but TOLVARIN.SET is a link, and only a setup file of its own is "
              "removed, so it was kept; run 'tolvarin /SET' here\n");
    EXPECT_TRUE(dir.exists(c.target));
    EXPECT_EQ(dir.read_file("OTHER.DAT"), "other");
    struct stat link {};
    EXPECT_EQ(lstat("TOLVARIN.SET", &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
  }
}

}  // namespace
}  // namespace nodes
