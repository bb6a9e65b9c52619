// What a sysop uses around the stamp run: the help and version texts that
// stamp nothing, the dry run, the line on standard error that names a failed
// node, drive letters mapped onto folders, host names in UTF-8, and the
// report's priority in the journal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/run_error.h"
#include "nodes/node_table.h"
#include "support/faulty_fs.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::is_report_of;
using testing_support::Launch;
using testing_support::memory_file;
using testing_support::read_all;
using testing_support::records;
using testing_support::start_program;
using testing_support::TempDir;
using testing_support::wait_program;

using testing_support::kStampSize;

// A run of the built program in `dir`, its standard output and error kept.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run_in(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  Launch launch;
  launch.dir = dir.path();
  launch.args = args;
  launch.env = env;
  launch.stdout_fd = memory_file("");
  launch.stderr_fd = memory_file("");
  Outcome o;
  o.status = wait_program(start_program(launch));
  o.out = read_all(launch.stdout_fd);
  o.err = read_all(launch.stderr_fd);
  ::close(launch.stdout_fd);
  ::close(launch.stderr_fd);
  return o;
}

// Every file below `dir` with its bytes and modification time.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    std::string name = entry.path().string().substr(dir.path().size());
    files[name] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                  (entry.is_regular_file() ? ":" + dir.read_file(name.substr(1)) : "");
  }
  return files;
}

TEST(OperatorTools, HelpAndVersionChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string shows;
  };
  const Case cases[] = {
      {{"--help"}, "tolvarin /SET"},
      {{"-h"}, "tolvarin --check"},
      {{"/?"}, "TOLVARIN.SET"},
      {{"--version"}, "tolvarin 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    for (bool with_table : {true, false}) {
      TempDir dir;
      if (with_table) {
        dir.write_file("TOLVARIN.SET", records({"NODE1.LOG"}));
        dir.write_file("NODE1.LOG", "caller\r\n");
      }
      auto before = snapshot(dir);
      Outcome o = run_in(dir, c.args);
      EXPECT_EQ(o.status, 0);
      EXPECT_NE(o.out.find(c.shows), std::string::npos) << o.out;
      EXPECT_EQ(snapshot(dir), before) << "a file was touched";
    }
  }
}

// A first word that starts with "-" is an option: one the program does not
// know, or one beside other words, ends the run at once with status 2 and
// stamps nothing.
TEST(OperatorTools, AnUnknownOptionIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string hint = "Try 'tolvarin --help' for more information.\n";
  const Case cases[] = {
      {{"--chek"}, "tolvarin: unrecognized option '--chek'\n"},
      {{"--dry-run"}, "tolvarin: unrecognized option '--dry-run'\n"},
      // A short option is named by its letter, as getopt names it; in a
      // cluster, the first letter that is no option.
      {{"-n"}, "tolvarin: invalid option -- 'n'\n"},
      {{"-V"}, "tolvarin: invalid option -- 'V'\n"},
      {{"-hx"}, "tolvarin: invalid option -- 'x'\n"},
      // A lone "-" is no option but a word with no place.
      {{"-"}, "tolvarin: extra operand '-'\n"},
      // Beside a known option.
      {{"--check", "-v"}, "tolvarin: invalid option -- 'v'\n"},
      {{"--help", "x"}, "tolvarin: extra operand 'x'\n"},
      {{"--version", "--help"}, "tolvarin: extra operand '--help'\n"},
      // No byte of the argument reaches the terminal as it is.
      {{std::string("--\x1b[2J")}, "tolvarin: unrecognized option '--<1B>[2J'\n"},
      {{std::string("-\x1b[2J")}, "tolvarin: invalid option -- '<1B>'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    for (bool with_table : {true, false}) {
      TempDir dir;
      if (with_table) dir.write_file("TOLVARIN.SET", records({"NODE1.LOG"}));
      auto before = snapshot(dir);
      Outcome o = run_in(dir, c.args);
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err, c.err + hint);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(snapshot(dir), before) << "a file was touched";
    }
  }
}

// Texts that start with "/" are a stamp run's command line, as a DOS batch
// file may pass them; so is "/?" beside other words.
TEST(OperatorTools, SlashTextsStayAStampRun) {
  const std::vector<std::string> cases[] = {{"/X"}, {"/CHECK"}, {"/?", "x"}, {"/SET", "x"}, {"x", "--chek"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"NODE1.LOG"}));
    Outcome o = run_in(dir, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(dir.read_file("NODE1.LOG").size(), kStampSize);
  }
}

// Standard output is a file like any other: one that takes no text is
// named on standard error with the host's reason, never the log the run was
// at, and every use of the program ends in failure there.
TEST(OperatorTools, StandardOutputThatTakesNoTextIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    bool pipe;  // else /dev/full
    int status;
  };
  const Case cases[] = {
      {{}, "", false, host::kDiskFull},
      {{}, "", true, host::kPathFileAccessError},
      {{"/SET"}, "Q\r", false, host::kDiskFull},
      {{"--help"}, "", false, 1},
      {{"--version"}, "", true, 1},
      {{"--check"}, "", false, host::kDiskFull},
      {{"--check"}, "", true, host::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.args.empty() ? std::string("a stamp run") : c.args[0]) + (c.pipe ? " into a closed pipe" : ""));
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"N1\\CALLERS.LOG"}));
    std::filesystem::create_directory(dir.path() + "/N1");
    int out = -1;
    if (c.pipe) {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      ::close(ends[0]);
      out = ends[1];
    } else {
      out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    ASSERT_GE(out, 0);
    Launch launch;
    launch.dir = dir.path();
    launch.args = c.args;
    launch.stdin_fd = memory_file(c.input);
    launch.stdout_fd = out;
    launch.stderr_fd = memory_file("");
    EXPECT_EQ(wait_program(start_program(launch)), c.status);
    EXPECT_EQ(read_all(launch.stderr_fd),
              std::string("tolvarin: standard output: ") + (c.pipe ? "Broken pipe" : "No space left on device") + "\n");
    ::close(out);
    ::close(launch.stdin_fd);
    ::close(launch.stderr_fd);
    EXPECT_EQ(dir.read_file("N1/CALLERS.LOG").size(), 0u) << "a stamp went in while its lines could not be shown";
  }
}

// The dry run: one line per record, the node, the record, the host path and
// what a stamp run would do, or the run error it would end with.
TEST(OperatorTools, CheckSaysWhatAStampRunWouldDo) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/c/bbs/node1");
  dir.write_file("c/bbs/node1/callers.log", "caller\r\n\x1a");
  dir.write_file("PLAIN.LOG", "0123456789");
  dir.write_file("TOLVARIN.SET", records({"C:\\BBS\\NODE1\\CALLERS.LOG", "PLAIN.LOG", "NEW.LOG", "C:\\NOWHERE\\X.LOG",
                                          "D:\\X.LOG", "A*B", "NUL", "C\x01"}));
  const std::string c = dir.path() + "/c";
  auto before = snapshot(dir);
  Outcome o = run_in(dir, {"--check"}, {"TOLVARIN_DRIVES=C=" + c});
  EXPECT_EQ(o.status, 76);  // the first run error
  // The first line says with what rights it judged; the records follow.
  size_t first = o.out.find('\n');
  ASSERT_NE(first, std::string::npos) << o.out;
  EXPECT_EQ(o.out.rfind("judged as ", 0), 0u) << o.out;
  const std::string lines = o.out.substr(first + 1);
  EXPECT_EQ(lines, "1\tC:\\BBS\\NODE1\\CALLERS.LOG\t" + c +
                       "/bbs/node1/callers.log\twrite over the end-of-file mark at byte 8\n"
                       "2\tPLAIN.LOG\tPLAIN.LOG\tappend at the end (byte 10)\n"
                       "3\tNEW.LOG\tNEW.LOG\tcreate the log\n"
                       "4\tC:\\NOWHERE\\X.LOG\t" +
                       c +
                       "/NOWHERE/X.LOG\trun error 76 Path not found\n"
                       "5\tD:\\X.LOG\t-\trun error 68 Device unavailable (drive D: is not mapped; map it in "
                       "TOLVARIN_DRIVES as D=FOLDER)\n"
                       "6\tA*B\t-\trun error 64 Bad file name\n"
                       "7\tNUL\t/dev/null\twrite to the device\n"
                       "8\tC<01>\t-\trun error 64 Bad file name\n");
  EXPECT_EQ(snapshot(dir), before) << "the dry run changed something";

  // No setup file: nothing is created, and the status says so.
  TempDir empty;
  Outcome none = run_in(empty, {"--check"});
  EXPECT_EQ(none.status, 53);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("TOLVARIN.SET"), std::string::npos) << none.err;
  EXPECT_FALSE(empty.exists("TOLVARIN.SET"));
}

// A failed stamp run keeps its report as it was on standard output and
// names the node, its record, the host path and the host's reason on
// standard error.
TEST(OperatorTools, AFailedNodeIsNamedOnStandardError) {
  struct Case {
    const char* name;
    std::string record;
    std::vector<std::string> env;
    int status;
    std::string line;  // with DIR for the scratch folder
  };
  const Case cases[] = {
      {"a missing folder",
       "C:\\BBS\\NODE2\\CALLERS.LOG",
       {"TOLVARIN_DRIVES=C=DIR/c"},
       76,
       "tolvarin: node 2: C:\\BBS\\NODE2\\CALLERS.LOG: DIR/c/BBS/NODE2: No such file or directory\n"},
      {"a drive nobody mapped",
       "F:\\X.LOG",
       {},
       68,
       "tolvarin: node 2: F:\\X.LOG: drive F: is not mapped; map it in TOLVARIN_DRIVES as F=FOLDER\n"},
      {"a drive setting nobody can read",
       "C:\\X.LOG",
       {"TOLVARIN_DRIVES=C:/x"},
       68,
       "tolvarin: TOLVARIN_DRIVES: 'C:/x' is not LETTER=FOLDER; the entry is left out\n"
       "tolvarin: node 2: C:\\X.LOG: drive C: is not mapped (TOLVARIN_DRIVES: 'C:/x' is not LETTER=FOLDER)\n"},
      {"a bad entry beside a good one",
       "D:\\X.LOG",
       {"TOLVARIN_DRIVES=C=DIR/c; D=relative"},
       68,
       "tolvarin: TOLVARIN_DRIVES: the folder of drive D: is not a full path; drive D: is not mapped\n"
       "tolvarin: node 2: D:\\X.LOG: drive D: is not mapped (TOLVARIN_DRIVES: the folder of drive D: is not a full "
       "path)\n"},
      {"an empty record", "", {}, 52, "tolvarin: node 2: : the record is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/c/BBS");
    dir.write_file("TOLVARIN.SET", records({"FIRST.LOG", c.record, "THIRD.LOG"}));
    std::vector<std::string> env;
    auto with_dir = [&](std::string text) {
      for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.path());
      return text;
    };
    for (const std::string& e : c.env) env.push_back(with_dir(e));
    Outcome o = run_in(dir, {}, env);
    EXPECT_EQ(o.status, c.status);
    EXPECT_TRUE(is_report_of(o.out, c.status)) << o.out;
    EXPECT_EQ(o.err, with_dir(c.line));
    EXPECT_EQ(dir.read_file("FIRST.LOG").size(), kStampSize);
    EXPECT_FALSE(dir.exists("THIRD.LOG"));
  }
}

// A boot without a setup file, or with an empty one, stamps nothing: the
// failure is said on standard error too, where a failed boot is looked for,
// with the fix, in the words --check uses.
TEST(OperatorTools, NoSetupFileIsSaidOnStandardError) {
  struct Case {
    const char* name;
    bool empty_file;
    const char* line;
    const char* check_line;  // --check removes nothing
  };
  const Case cases[] = {
      {"none", false, "tolvarin: TOLVARIN.SET: not in the current directory; run 'tolvarin /SET' here\n",
       "tolvarin: TOLVARIN.SET: not in the current directory; run 'tolvarin /SET' here\n"},
      {"an empty one", true, "tolvarin: TOLVARIN.SET: it is empty, so it was removed; run 'tolvarin /SET' here\n",
       "tolvarin: TOLVARIN.SET: it is empty; run 'tolvarin /SET' here\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.empty_file) dir.write_file("TOLVARIN.SET", "");
    Outcome check = run_in(dir, {"--check"});
    EXPECT_EQ(check.status, 53);
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, c.check_line);
    Outcome o = run_in(dir, {});
    EXPECT_EQ(o.status, 53);
    EXPECT_EQ(o.out, "Sorry, cannot find setup file.  Please re-run program with the '/SET' option.\r\n");
    EXPECT_EQ(o.err, c.line);
  }
}

// The emulator's C: and a network drive, mapped onto folders; a path from
// the root without a drive lies on C:.
TEST(OperatorTools, DrivesAreMappedOntoFolders) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/dos/c/bbs");
  std::filesystem::create_directories(dir.path() + "/net");
  dir.write_file("TOLVARIN.SET", records({"C:\\BBS\\NODE1.LOG", "\\BBS\\NODE2.LOG", "F:\\NODE3.LOG", "NODE4.LOG"}));
  // Blanks around ";" and "=", as people write lists.
  Outcome o = run_in(dir, {}, {"TOLVARIN_DRIVES=C=" + dir.path() + "/dos/c; F = " + dir.path() + "/net"});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  for (const char* log : {"dos/c/bbs/NODE1.LOG", "dos/c/bbs/NODE2.LOG", "net/NODE3.LOG", "NODE4.LOG"})
    EXPECT_EQ(dir.read_file(log).size(), kStampSize) << log;
}

// Code page 437 letters find and make UTF-8 host names.
TEST(OperatorTools, HostNamesAreUtf8) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/bbs/caf\u00e9");
  dir.write_file("bbs/caf\u00e9/callers.log", "old\r\n");
  dir.write_file("TOLVARIN.SET", records({"BBS\\CAF\x90\\CALLERS.LOG", "BBS\\CAF\x82\\NEW\x82.LOG"}));
  Outcome o = run_in(dir, {});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(dir.read_file("bbs/caf\u00e9/callers.log").size(), 5 + kStampSize);
  EXPECT_EQ(dir.read_file("bbs/caf\u00e9/NEW\u00e9.LOG").size(), kStampSize);
}

// The journal takes a priority from a "<N>" at the start of a line and makes
// an entry of every line. With the journal as standard output the report
// carries the priority "err" on a line of its own ended by LF, with no blank
// line (an entry of one CR) before it; with the journal as standard error
// too (as under the unit, one stream for both) so does the line that names
// the node. Anywhere else the bytes are as they always were. The stand-in
// for the journal is a file whose device and inode JOURNAL_STREAM names.
TEST(OperatorTools, TheJournalFilesTheReportAsAnError) {
  struct Case {
    const char* name;
    bool journal;     // JOURNAL_STREAM names the file standard output goes to
    bool one_stream;  // standard error goes there too
  };
  const Case cases[] = {
      {"the journal for both, as under the unit", true, true},
      {"the journal for standard output only", true, false},
      {"a plain file", false, true},
  };
  const std::string reason = "tolvarin: node 2: NOWHERE\\X.LOG: NOWHERE: No such file or directory\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write_file("TOLVARIN.SET", records({"FIRST.LOG", "NOWHERE\\X.LOG"}));
    int out = ::open((dir.path() + "/out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat st;
    ASSERT_EQ(fstat(out, &st), 0);
    Launch launch;
    launch.dir = dir.path();
    launch.stdout_fd = out;
    launch.stderr_fd = c.one_stream ? out : memory_file("");
    if (c.journal)
      launch.env = {"JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)};
    else
      launch.env = {"JOURNAL_STREAM=1:2"};
    EXPECT_EQ(wait_program(start_program(launch)), 76);
    ::close(out);
    std::string err = c.one_stream ? "" : read_all(launch.stderr_fd);
    if (!c.one_stream) ::close(launch.stderr_fd);
    std::string text = dir.read_file("out");
    EXPECT_EQ(text.find("Printing to FIRST.LOG...\r\n"), 0u) << "a stamp line marked";
    if (!c.journal) {
      EXPECT_EQ(text.find("<3>"), std::string::npos) << text;
      EXPECT_TRUE(is_report_of(text.substr(0, text.size() - reason.size()), 76)) << text;
      EXPECT_EQ(text.substr(text.size() - reason.size()), reason);
      continue;
    }
    // Every entry the journal would make, and the last two of them.
    std::vector<std::string> entries;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      entries.push_back(text.substr(at, end - at));
    }
    for (const std::string& entry : entries) EXPECT_NE(entry.find_first_not_of('\r'), std::string::npos) << text;
    ASSERT_GE(entries.size(), 2u);
    const std::string& report = entries[entries.size() - (c.one_stream ? 2 : 1)];
    EXPECT_EQ(report.rfind("<3>Path not found in module TOLVARIN at address ", 0), 0u) << report;
    EXPECT_EQ(report.find('\r'), std::string::npos) << report;
    if (c.one_stream)
      EXPECT_EQ(entries.back() + "\n", "<3>" + reason);
    else
      EXPECT_EQ(err, reason);
  }
  // Each line on standard error is marked, the hint after a refused option
  // too.
  TempDir dir;
  int err = ::open((dir.path() + "/err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  struct stat st;
  ASSERT_EQ(fstat(err, &st), 0);
  Launch launch;
  launch.dir = dir.path();
  launch.args = {"--chek"};
  launch.stderr_fd = err;
  launch.env = {"JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)};
  EXPECT_EQ(wait_program(start_program(launch)), 2);
  ::close(err);
  EXPECT_EQ(dir.read_file("err"),
            "<3>tolvarin: unrecognized option '--chek'\n<3>Try 'tolvarin --help' for more information.\n");
}

}  // namespace
}  // namespace stamp
