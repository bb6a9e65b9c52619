// What a stamp run may cost: system calls per node, the bytes it reads from
// a log, and its peak memory. The run sits in the boot path, so these are
// budgets, checked by counting.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "budget_tools.h"
#include "support/launch.h"
#include "support/logs.h"
#include "support/pty_session.h"
#include "support/test_run.h"

namespace {

using testing_support::kStampSize;
using testing_support::PtySession;
using testing_support::TempDir;

constexpr int kTimeoutMs = 60000;
constexpr double kCallsPerNode = 7;
constexpr size_t kTailBytes = 128;
constexpr long kPeakKiB = 4096;
const std::string kLogText = std::string(1000, 'x') + "\r\n";

const std::vector<std::string> kTerminalEnv = {"TERM=xterm", "LC_ALL=C.UTF-8"};

using budget::kNoStrace;
using budget::kSanitized;
using budget::kSanitizer;
using budget::lines_of;
using budget::run_detached;
using budget::strace_path;
using testing_support::record;

// A log whose end is marked with end-of-file characters, as DOS programs
// leave it: the stamp goes over the first of them.
const std::string kMarkedLogText = std::string(1000, 'x') + "\r\n\x1a\x1a\x1a";

// A setup file of `count` nodes, LOG1.TXT and up, whose logs exist.
void write_nodes(const TempDir& dir, int count, const std::string& text = kLogText) {
  std::string table;
  for (int n = 1; n <= count; ++n) {
    std::string name = "LOG" + std::to_string(n) + ".TXT";
    table += record(name);
    dir.write_file(name, text);
  }
  dir.write_file("TOLVARIN.SET", table);
}

// ---------------------------------------------------------------------------
// System calls per node

enum class Screen { kNone, kTerminal };

struct ScreenCase {
  const char* name;
  Screen screen;
  bool marked_logs = false;  // logs ending in end-of-file marks, written in place
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class CallsPerNode : public ::testing::TestWithParam<ScreenCase> {
 protected:
  // The system calls of a whole stamp run over `nodes` nodes.
  size_t calls_of_run(int nodes) {
    TempDir dir;
    const std::string& text = GetParam().marked_logs ? kMarkedLogText : kLogText;
    write_nodes(dir, nodes, text);
    std::string trace = dir.path() + "/trace.txt";
    std::vector<std::string> argv = {strace_path(), "-f", "-qq", "-e", "signal=none", "-o", trace, TOLVARIN_BINARY};
    if (GetParam().screen == Screen::kNone) {
      EXPECT_EQ(run_detached(dir.path(), argv), 0);
    } else {
      PtySession pty(dir.path(), argv, kTerminalEnv);
      EXPECT_TRUE(pty.started());
      int status = pty.wait_exit(kTimeoutMs);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::string log = dir.read_file("trace.txt");
    // Every node was stamped: the count is of a complete run.
    for (int n = 1; n <= nodes; ++n)
      EXPECT_EQ(dir.read_file("LOG" + std::to_string(n) + ".TXT").size(),
                std::min(text.find('\x1a'), text.size()) + kStampSize)
          << "node " << n;
    return lines_of(log).size();
  }
};

TEST_P(CallsPerNode, StayWithinBudget) {
  if (kSanitized) GTEST_SKIP() << kSanitizer;
  if (strace_path().empty()) GTEST_SKIP() << kNoStrace;
  size_t one = calls_of_run(1);
  size_t hundred = calls_of_run(100);
  ASSERT_GT(one, 0u);
  double per_node = double(hundred - one) / 99;
  RecordProperty("calls_per_node", std::to_string(per_node));
  EXPECT_LE(per_node, kCallsPerNode) << one << " calls for 1 node, " << hundred << " for 100";
}

INSTANTIATE_TEST_SUITE_P(Budget, CallsPerNode,
                         ::testing::Values(ScreenCase{"NoTerminal", Screen::kNone},
                                           ScreenCase{"OnTerminal", Screen::kTerminal},
                                           ScreenCase{"MarkedLogs", Screen::kNone, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Start-up: a run with no setup file is all start and end

// A boot job in a folder without a setup file: the program's whole cost is
// its start-up, which sits in every boot. It is held to what a C++ program
// that loads the same shared run-time costs, plus the run's own work:
// looking for the setup file (as written, in lower case, in the listing),
// the message, and the checks of its descriptors and terminal.
TEST(StartUp, ARunWithNoSetupFileStaysWithinBudget) {
  constexpr double kCallsFactor = 1.15;
  constexpr size_t kOwnCalls = 12;
  constexpr long kPeakOverReferenceKiB = 256;
  if (kSanitized) GTEST_SKIP() << kSanitizer;
  TempDir dir;
  auto peak_of = [&](const char* binary) {
    std::string peak = dir.path() + "/peak.txt";
    EXPECT_EQ(run_detached(dir.path(), {PEAK_RSS_BINARY, peak, binary}), 0);
    long peak_kib = 0;
    int status = -1;
    EXPECT_EQ(std::sscanf(dir.read_file("peak.txt").c_str(), "%ld %d", &peak_kib, &status), 2);
    EXPECT_EQ(status, 53) << binary;
    return peak_kib;
  };
  long peak_kib = peak_of(TOLVARIN_BINARY), reference_kib = peak_of(STARTUP_REFERENCE_BINARY);
  RecordProperty("peak_kib", std::to_string(peak_kib));
  RecordProperty("reference_peak_kib", std::to_string(reference_kib));
  EXPECT_LE(peak_kib, reference_kib + kPeakOverReferenceKiB);
  if (strace_path().empty()) GTEST_SKIP() << kNoStrace;
  auto trace_of = [&](const char* binary) {
    std::string trace = dir.path() + "/trace.txt";
    EXPECT_EQ(run_detached(dir.path(), {strace_path(), "-f", "-qq", "-e", "signal=none", "-o", trace, binary}), 53);
    return dir.read_file("trace.txt");
  };
  std::string reference = trace_of(STARTUP_REFERENCE_BINARY);
  std::string trace = trace_of(TOLVARIN_BINARY);
  size_t calls = lines_of(trace).size(), reference_calls = lines_of(reference).size();
  RecordProperty("calls", std::to_string(calls));
  RecordProperty("reference_calls", std::to_string(reference_calls));
  EXPECT_LE(calls, kCallsFactor * double(reference_calls) + kOwnCalls) << trace << "\nthe reference:\n" << reference;
  // No locale data and no terminal modes without a terminal.
  EXPECT_EQ(trace.find("locale"), std::string::npos);
  EXPECT_EQ(trace.find("TCSETS"), std::string::npos);
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

// ---------------------------------------------------------------------------
// Bytes to a terminal

// A stamp run on an 80x25 pty: each node's frame differs from the one before
// only in its path, which is all that is drawn.
TEST(TerminalBytesPerNode, StayWithinBudget) {
  constexpr double kBytesPerNode = 9;
  auto bytes_of_run = [](int nodes) {
    TempDir dir;
    write_nodes(dir, nodes);
    PtySession pty(dir.path(), {TOLVARIN_BINARY}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    EXPECT_TRUE(pty.started());
    int status = pty.wait_exit(kTimeoutMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return pty.take().size();
  };
  size_t one = bytes_of_run(1);
  size_t hundred = bytes_of_run(100);
  double per_node = double(hundred - one) / 99;
  RecordProperty("bytes_per_node", std::to_string(per_node));
  EXPECT_LE(per_node, kBytesPerNode) << one << " bytes for 1 node, " << hundred << " for 100";
}

// ---------------------------------------------------------------------------
// Records in another case than the names on disk

enum class Layout { kHere, kOneFolder, kFolderEach };

struct CaseCase {
  const char* name;
  Layout layout;
  bool as_root;  // root looks each new folder's owner up: one call more
  double limit;
};
void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.name; }

// A setup file of `count` records NODEn.LOG over noden.log beside it,
// BBS\NODEn.LOG over bbs/noden.log, or BBS\NODEn\CALLERS.LOG over
// bbs/noden/callers.log.
void write_lower_case_nodes(const TempDir& dir, int count, Layout layout) {
  std::string table;
  std::filesystem::create_directories(dir.path() + "/bbs");
  for (int n = 1; n <= count; ++n) {
    std::string node = "node" + std::to_string(n);
    if (layout == Layout::kHere) {
      table += record("NODE" + std::to_string(n) + ".LOG");
      dir.write_file(node + ".log", kLogText);
    } else if (layout == Layout::kOneFolder) {
      table += record("BBS\\NODE" + std::to_string(n) + ".LOG");
      dir.write_file("bbs/" + node + ".log", kLogText);
    } else {
      table += record("BBS\\NODE" + std::to_string(n) + "\\CALLERS.LOG");
      std::filesystem::create_directories(dir.path() + "/bbs/" + node);
      dir.write_file("bbs/" + node + "/callers.log", kLogText);
    }
  }
  dir.write_file("TOLVARIN.SET", table);
}

class CaseBlindCallsPerNode : public ::testing::TestWithParam<CaseCase> {};

TEST_P(CaseBlindCallsPerNode, StayWithinBudget) {
  const CaseCase& c = GetParam();
  if (kSanitized) GTEST_SKIP() << kSanitizer;
  if (strace_path().empty()) GTEST_SKIP() << kNoStrace;
  if (c.as_root && geteuid() != 0) GTEST_SKIP() << "needs root";
  // strace runs the program by its path, as nobody unless the case is root's.
  std::string why;
  const std::string program = c.as_root ? std::string(TOLVARIN_BINARY) : testing_support::program_for_nobody(why);
  if (program.empty()) GTEST_SKIP() << why;
  auto calls_of_run = [&](int nodes) {
    TempDir dir;
    write_lower_case_nodes(dir, nodes, c.layout);
    // The boot unit's case: root's setup file, the logs in folders of the
    // BBS user's, each opened as that user; a run as the user may write all.
    std::string nobody = std::to_string(testing_support::kNobody);
    std::string give =
        c.as_root ? "chown -R " + nobody + ":" + nobody + " " + dir.path() + "/bbs" : "chmod -R a+rwX " + dir.path();
    ::chmod(dir.path().c_str(), c.as_root ? 0755 : 0777);
    EXPECT_EQ(std::system(give.c_str()), 0);
    std::string trace = dir.path() + "/trace.txt";
    EXPECT_EQ(
        run_detached(dir.path(), {strace_path(), "-f", "-qq", "-e", "signal=none", "-o", trace, program}, !c.as_root),
        0);
    return lines_of(dir.read_file("trace.txt")).size();
  };
  size_t one = calls_of_run(1);
  size_t hundred = calls_of_run(100);
  double per_node = double(hundred - one) / 99;
  RecordProperty("calls_per_node", std::to_string(per_node));
  EXPECT_LE(per_node, c.limit) << one << " calls for 1 node, " << hundred << " for 100";
}

INSTANTIATE_TEST_SUITE_P(Budget, CaseBlindCallsPerNode,
                         ::testing::Values(CaseCase{"Here", Layout::kHere, false, 7},
                                           CaseCase{"HereAsRoot", Layout::kHere, true, 7},
                                           CaseCase{"OneFolder", Layout::kOneFolder, false, 7},
                                           CaseCase{"OneFolderAsRoot", Layout::kOneFolder, true, 7},
                                           CaseCase{"FolderEach", Layout::kFolderEach, false, 8},
                                           CaseCase{"FolderEachAsRoot", Layout::kFolderEach, true, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Finding a name in a kept listing

// The instructions of a stamp run over `count` records NODEn.LOG whose logs
// are named Noden.Log in one folder, so each is found through the folder's
// listing; 0 when callgrind cannot run here.
double instructions_of_run(int count) {
  TempDir dir;
  std::string table;
  for (int n = 1; n <= count; ++n) {
    table += record("NODE" + std::to_string(n) + ".LOG");
    dir.write_file("Node" + std::to_string(n) + ".Log", "");
  }
  dir.write_file("TOLVARIN.SET", table);
  return budget::instructions_of(dir.path(), {TOLVARIN_BINARY});
}

// The cost per record does not grow with the size of the folder: a name is
// found through an index, not by going through every entry.
TEST(ListingLookup, CostPerRecordDoesNotGrowWithTheFolder) {
  constexpr double kGrowth = 1.3;
  if (kSanitized) GTEST_SKIP() << kSanitizer;
  if (budget::find_in_path("valgrind").empty()) GTEST_SKIP() << "valgrind is missing (Debian package valgrind)";
  double small = instructions_of_run(500), large = instructions_of_run(5000);
  if (small == 0 || large == 0) GTEST_SKIP() << "callgrind cannot run here";
  double per_small = small / 500, per_large = large / 5000;
  RecordProperty("instructions_per_record_500", std::to_string(per_small));
  RecordProperty("instructions_per_record_5000", std::to_string(per_large));
  EXPECT_LE(per_large, per_small * kGrowth);
}

// ---------------------------------------------------------------------------
// Instructions per node without a terminal

// A boot job's stamp run: each node's three lines go into the buffer of
// standard output as they are, the clear after them costs nothing, a
// record is read as a view into its block and parsed into the memory of
// the one before, and a record in the folder of the one before takes that
// folder without walking again. Per node: 11,700 when text went out a
// character at a time, 5,700 when the stamp's lines were allocated at every
// node, 4,450 when each record and its path were strings of their own,
// 3,450 while the walk asked the host at every step whether the run is
// root's; now about 3,200 for logs named as stored. A run of one node
// builds no glyph table either, with no terminal to show glyphs.
struct NodeLayout {
  const char* name;
  bool lower_case;  // records over names in lower case on disk
  Layout layout;    // where they lie (the lower-case layouts)
  double limit;     // instructions per node
};
void PrintTo(const NodeLayout& c, std::ostream* os) { *os << c.name; }

class InstructionsPerNodeByLayout : public ::testing::TestWithParam<NodeLayout> {};

TEST_P(InstructionsPerNodeByLayout, WithoutATerminalStayWithinBudget) {
  const NodeLayout& c = GetParam();
  constexpr double kOneNodeRun = 95000;  // 106,914 before, 20,900 of them the glyph table
  if (std::string why = budget::why_instructions_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
  auto instructions = [&](int nodes) {
    TempDir dir;
    if (c.lower_case)
      write_lower_case_nodes(dir, nodes, c.layout);
    else
      write_nodes(dir, nodes);
    return budget::instructions_of(dir.path(), {TOLVARIN_BINARY});
  };
  double one = instructions(1), many = instructions(101);
  if (one == 0 || many == 0) GTEST_SKIP() << "callgrind cannot run here";
  double per_node = (many - one) / 100;
  RecordProperty("instructions_per_node", std::to_string(per_node));
  RecordProperty("instructions_one_node", std::to_string(one));
  EXPECT_LE(per_node, c.limit);
  EXPECT_LE(one, kOneNodeRun);
}

INSTANTIATE_TEST_SUITE_P(Budget, InstructionsPerNodeByLayout,
                         ::testing::Values(NodeLayout{"AsStored", false, Layout::kHere, 3400},
                                           NodeLayout{"LowerCaseHere", true, Layout::kHere, 3750},
                                           NodeLayout{"LowerCaseInAFolder", true, Layout::kOneFolder, 4150}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a terminal each node's lines go into the screen model, and a frame
// draws what changed before the clear that follows them. A frame compares
// only the rows written since the last one and chooses each cursor move by
// the lengths of the ways there, so a node costs at most twice one without
// a terminal (3.5 times when every frame went through the whole screen and
// built each way of moving the cursor as a string).
TEST(InstructionsPerNode, OnATerminalWithinTwiceWithout) {
  constexpr double kOverNoTerminal = 2;
  if (std::string why = budget::why_instructions_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
  auto per_node = [](bool terminal) {
    auto instructions = [terminal](int nodes) {
      TempDir dir;
      write_nodes(dir, nodes);
      return terminal ? budget::instructions_on_terminal(dir.path(), {TOLVARIN_BINARY}, kTerminalEnv)
                      : budget::instructions_of(dir.path(), {TOLVARIN_BINARY});
    };
    double one = instructions(1), many = instructions(101);
    return one == 0 || many == 0 ? 0 : (many - one) / 100;
  };
  double on_terminal = per_node(true), without = per_node(false);
  if (on_terminal == 0 || without == 0) GTEST_SKIP() << "callgrind cannot run here";
  RecordProperty("instructions_per_node_on_terminal", std::to_string(on_terminal));
  RecordProperty("instructions_per_node_without", std::to_string(without));
  EXPECT_LE(on_terminal, without * kOverNoTerminal) << "without a terminal: " << without;
}

// ---------------------------------------------------------------------------
// Instructions outside main: the loader's and the C library's start and end

// A boot job over one node is mostly start-up. The program's share of it is
// held near that of the least a stamp run can do, built with the same flags:
// no shared library is loaded and bound at start but the C library. Binding
// the shared C++ library (with libgcc_s, libm and libtinfo) cost 2.06 M
// instructions here, 15 times the yardstick's; now 1.5 times (the C
// library's symbols the program takes, about 100 against the floor's 15).
TEST(InstructionsOutsideMain, OfAOneNodeRunStayNearTheFloors) {
  constexpr double kOverFloor = 2;
  if (std::string why = budget::why_instructions_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
  auto outside_main = [](const char* binary) {
    TempDir dir;
    write_nodes(dir, 1);
    return budget::instructions_outside_main(dir.path(), {binary});
  };
  double program = outside_main(TOLVARIN_BINARY), floor = outside_main(STAMP_FLOOR_BINARY);
  if (program == 0 || floor == 0) GTEST_SKIP() << "callgrind cannot run here";
  RecordProperty("instructions_outside_main", std::to_string(program));
  RecordProperty("floor_instructions_outside_main", std::to_string(floor));
  EXPECT_LE(program, floor * kOverFloor) << "the floor's: " << floor;
}

// ---------------------------------------------------------------------------
// Reads from the logs

struct Read {
  std::string path;
  size_t asked = 0;
  long long got = 0;
};

// The reads of a trace made with -y -s 0: "PID pread64(4</dir/LOG>, ""..., 128, 0) = 128".
std::vector<Read> reads_in(const std::string& trace) {
  std::vector<Read> reads;
  for (const std::string& line : lines_of(trace)) {
    size_t open_path = line.find('<');
    size_t close_path = line.find(">, ", open_path);
    if (open_path == std::string::npos || close_path == std::string::npos) continue;
    Read r;
    r.path = line.substr(open_path + 1, close_path - open_path - 1);
    size_t after_buffer = line.find(", ", close_path + 3);
    size_t result = line.rfind(" = ");
    if (after_buffer == std::string::npos || result == std::string::npos) continue;
    r.asked = std::strtoul(line.c_str() + after_buffer + 2, nullptr, 10);
    r.got = std::strtoll(line.c_str() + result + 3, nullptr, 10);
    reads.push_back(r);
  }
  return reads;
}

TEST(LogReadBudget, AtMostTheLast128BytesOfEachLog) {
  if (kSanitized) GTEST_SKIP() << kSanitizer;
  if (strace_path().empty()) GTEST_SKIP() << kNoStrace;
  TempDir dir;
  const std::string big(64 * 1024, 'x');
  // Every way a log is opened: created, found as named, found in another
  // case; shorter and longer than the tail, with and without a mark.
  dir.write_file("BIG.LOG", big);
  dir.write_file("MARKED.LOG", big + std::string(40, 'y') + "\x1a" + std::string(60, 'z'));
  dir.write_file("SHORT.LOG", "one caller\r\n");
  dir.write_file("lower.log", big);
  dir.write_file("TOLVARIN.SET", record("BIG.LOG") + record("MARKED.LOG") + record("SHORT.LOG") + record("LOWER.LOG") +
                                     record("NEW.LOG"));
  ASSERT_EQ(run_detached(dir.path(), {strace_path(), "-f", "-qq", "-y", "-s", "0", "-e",
                                      "trace=read,pread64,readv,preadv,preadv2", "-o", "trace.txt", TOLVARIN_BINARY}),
            0);

  // strace names the files as the kernel does, links resolved.
  const std::string here = std::filesystem::canonical(dir.path()).string() + "/";
  std::map<std::string, long long> read_from;
  for (const Read& r : reads_in(dir.read_file("trace.txt"))) {
    if (r.path.rfind(here, 0) != 0) continue;
    std::string name = r.path.substr(here.size());
    if (name == "TOLVARIN.SET") continue;
    // One byte more may be asked: what comes back past the log's size tells
    // that the log grew since it was looked at, as a call for its size would.
    EXPECT_LE(r.asked, kTailBytes + 1) << name;
    read_from[name] += r.got > 0 ? r.got : 0;
  }
  // The four logs with bytes in them were read, and each only at its tail.
  EXPECT_EQ(read_from.size(), 4u);
  for (const auto& [name, bytes] : read_from) EXPECT_LE(bytes, static_cast<long long>(kTailBytes)) << name;
  EXPECT_EQ(dir.read_file("MARKED.LOG").size(), big.size() + 40 + kStampSize);
}

// ---------------------------------------------------------------------------
// Peak memory

class PeakMemory : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(PeakMemory, StampRunOverHundredNodesStaysWithinBudget) {
  if (kSanitized) GTEST_SKIP() << kSanitizer;
  TempDir dir;
  write_nodes(dir, 100);
  std::string out = dir.path() + "/peak.txt";
  std::vector<std::string> argv = {PEAK_RSS_BINARY, out, TOLVARIN_BINARY};
  if (GetParam().screen == Screen::kNone) {
    ASSERT_EQ(run_detached(dir.path(), argv), 0);
  } else {
    PtySession pty(dir.path(), argv, kTerminalEnv);
    ASSERT_TRUE(pty.started());
    ASSERT_EQ(pty.wait_exit(kTimeoutMs), 0);
  }
  long peak_kib = 0;
  int status = -1;
  ASSERT_EQ(std::sscanf(dir.read_file("peak.txt").c_str(), "%ld %d", &peak_kib, &status), 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read_file("LOG100.TXT").size(), kLogText.size() + kStampSize);
  RecordProperty("peak_kib", std::to_string(peak_kib));
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, kPeakKiB);
}

INSTANTIATE_TEST_SUITE_P(Budget, PeakMemory,
                         ::testing::Values(ScreenCase{"NoTerminal", Screen::kNone},
                                           ScreenCase{"OnTerminal", Screen::kTerminal}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names `first` to `last - 1` in folder `path`, as hard links to a few
// files (a file system caps the links of one file): cheaper to make and to
// remove than as many files.
void add_names(const std::string& path, int first, int last) {
  constexpr int kLinksPerFile = 50000;
  for (int n = first; n < last; ++n) {
    char name[16], file[16];
    std::snprintf(name, sizeof name, "n%06d.log", n);
    std::snprintf(file, sizeof file, "n%06d.log", n / kLinksPerFile * kLinksPerFile);
    const std::string at = path + "/" + name;
    if (n % kLinksPerFile == 0) {
      int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << at;
      ::close(fd);
    } else {
      ASSERT_EQ(::link((path + "/" + file).c_str(), at.c_str()), 0) << at;
    }
  }
}

// A log found only through a listing of its folder, a folder of many
// names: the listing has a bound, so the largest folder it takes in costs a
// bounded peak, and a larger one (300,000 names) is refused at that bound
// rather than read whole into memory.
TEST(PeakMemory, AFolderOfManyNamesIsListedWithinItsBoundOrRefused) {
  constexpr long kListedPeakKiB = 16384;
  constexpr long kRefusedPeakKiB = 8192;
  if (kSanitized) GTEST_SKIP() << kSanitizer;
  // On a memory file system where there is one: making and removing the
  // names costs less there.
  const char* old_tmpdir = std::getenv("TMPDIR");
  std::string kept_tmpdir = old_tmpdir ? old_tmpdir : "";
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  TempDir dir;
  if (old_tmpdir) {
    setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  const std::string big = dir.path() + "/BIG";
  ASSERT_EQ(mkdir(big.c_str(), 0755), 0);
  dir.write_file("BIG/Caller.Log", "");
  dir.write_file("TOLVARIN.SET", testing_support::records({"BIG\\CALLER.LOG"}));
  auto peak_of_run = [&](int& status) {
    std::string out = dir.path() + "/peak.txt";
    EXPECT_EQ(run_detached(dir.path(), {PEAK_RSS_BINARY, out, TOLVARIN_BINARY}), 0);
    long peak_kib = 0;
    EXPECT_EQ(std::sscanf(dir.read_file("peak.txt").c_str(), "%ld %d", &peak_kib, &status), 2);
    return peak_kib;
  };

  ASSERT_NO_FATAL_FAILURE(add_names(big, 0, 65000));
  int status = -1;
  long listed_kib = peak_of_run(status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read_file("BIG/Caller.Log").size(), kStampSize);
  RecordProperty("listed_peak_kib", std::to_string(listed_kib));
  EXPECT_LT(listed_kib, kListedPeakKiB);

  ASSERT_NO_FATAL_FAILURE(add_names(big, 65000, 300000));
  long refused_kib = peak_of_run(status);
  EXPECT_EQ(status, 75);
  EXPECT_EQ(dir.read_file("BIG/Caller.Log").size(), kStampSize) << "stamped past the bound";
  RecordProperty("refused_peak_kib", std::to_string(refused_kib));
  EXPECT_LT(refused_kib, kRefusedPeakKiB);
}

}  // namespace
