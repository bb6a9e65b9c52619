/*
 * Checks the way from a DOS file name to an open host file. parse_dos_path splits the text into a
 * DosPath or an error, and that value then goes to literal_host_path, resolve_host_path or
 * open_dos_file. The parsing tests touch no files, while the fixture's tests look names up among
 * real ones. Those tests mix relative paths with calls on `dir`, so they depend on TempDir making
 * its folder the current directory.
 */
#include "host/dos_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/dos_open.h"
#include "host/path_resolve.h"
#include "host/run_error.h"
#include "support/test_run.h"

namespace host {
namespace {

// When `error` is nonzero the other fields are fillers that the test does not compare.
struct ParseCase {
  const char* text;
  int error;
  bool from_root;
  std::vector<std::string> parts;
  Device device = Device::kNone;
};

// A device is recognised by the last component's name up to its dot, in any case and under any
// directory: "nul.log" is kNul, "CONFIG.LOG" is no device. The parts stay as written even then.
// "C:CALLERS.LOG" counts as rooted although no backslash follows the drive.
const ParseCase kParseCases[] = {
    {"C:\\BBS\\NODE1\\CALLERS.LOG", 0, true, {"BBS", "NODE1", "CALLERS.LOG"}},
    {"c:/bbs/callers.log", 0, true, {"bbs", "callers.log"}},
    {"C:CALLERS.LOG", 0, true, {"CALLERS.LOG"}},
    {"CALLERS.LOG", 0, false, {"CALLERS.LOG"}},
    {"LOGS\\NODE1.LOG", 0, false, {"LOGS", "NODE1.LOG"}},
    {"\\LOGS\\NODE1.LOG", 0, true, {"LOGS", "NODE1.LOG"}},
    {"C:\\\\BBS\\\\LOG", 0, true, {"BBS", "LOG"}},
    {"..\\UP.LOG", 0, false, {"..", "UP.LOG"}},
    {"C:\\DEV\\NUL", 0, true, {"DEV", "NUL"}, Device::kNul},
    {"nul.log", 0, false, {"nul.log"}, Device::kNul},
    {"Con", 0, false, {"Con"}, Device::kCon},
    {"CONFIG.LOG", 0, false, {"CONFIG.LOG"}},
    {"", kBadFileNameOrNumber, false, {}},
    {"D:\\BBS\\LOG", kDeviceUnavailable, false, {}},
    {"a:LOG", kDeviceUnavailable, false, {}},
    {"C:\\BBS\\*.LOG", kBadFileName, false, {}},
    {"LOG?", kBadFileName, false, {}},
    {"A\"B", kBadFileName, false, {}},
    {"A<B", kBadFileName, false, {}},
    {"A>B", kBadFileName, false, {}},
    {"A|B", kBadFileName, false, {}},
    {"C:\\BBS:LOG", kBadFileName, false, {}},
    {"1:LOG", kBadFileName, false, {}},
    {"LOG\tFILE", kBadFileName, false, {}},
    {"C:\\BBS\\", kBadFileName, false, {}},
    {"C:", kBadFileName, false, {}},
};

TEST(ParseDosPath, Table) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    DosPath p = parse_dos_path(c.text);
    EXPECT_EQ(p.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(p.from_root, c.from_root);
    EXPECT_EQ(p.parts, c.parts);
    EXPECT_EQ(p.device, c.device);
  }
}

TEST(ParseDosPath, ZeroByteInsideIsIllegal) {
  // The explicit length of 5 carries the zero byte and the X; a plain C string would end at the
  // zero and parse as the legal name "LOG".
  EXPECT_EQ(parse_dos_path(std::string_view("LOG\0X", 5)).error, kBadFileName);
}

TEST(ParseDosPath, IllegalCharacterWinsOverUnknownDrive) {
  // Each fault alone gives a different error: the drive kDeviceUnavailable, the star kBadFileName.
  EXPECT_EQ(parse_dos_path("D:\\*").error, kBadFileName);
}

TEST(LiteralHostPath, JoinsComponents) {
  EXPECT_EQ(literal_host_path(parse_dos_path("C:\\BBS\\LOG")), "/BBS/LOG");
  EXPECT_EQ(literal_host_path(parse_dos_path("BBS/LOG")), "BBS/LOG");
}

class ResolveHostPath : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  FileSystem& fs = posix_file_system();
  Folders folders;

  HostPath resolve(const std::string& dos) {
    // A new Folders for each call keeps one lookup from affecting the next; the open tests pass
    // the shared member instead.
    Folders fresh;
    return resolve_host_path(fs, parse_dos_path(dos), fresh);
  }
};

TEST_F(ResolveHostPath, MatchesEveryComponentWithoutRegardToCase) {
  std::filesystem::create_directories("bbs/Node1");
  dir.write_file("bbs/Node1/callers.log", "x");
  HostPath p = resolve("BBS\\NODE1\\CALLERS.LOG");
  EXPECT_EQ(p.error, 0);
  EXPECT_TRUE(p.exists);
  EXPECT_EQ(p.path, "bbs/Node1/callers.log");
}

TEST_F(ResolveHostPath, ExactMatchWinsOverOtherCases) {
  // Three names differing only in case can coexist only on a case-sensitive file system. In byte
  // order capitals come first, so "LOG" sorts before "Log" and "log".
  dir.write_file("log", "lower");
  dir.write_file("LOG", "upper");
  dir.write_file("Log", "mixed");
  EXPECT_EQ(resolve("Log").path, "Log");
  EXPECT_EQ(resolve("LOG").path, "LOG");
  // Without an exact match the choice is stable: the smallest name.
  EXPECT_EQ(resolve("lOg").path, "LOG");
}

TEST_F(ResolveHostPath, MissingLastComponentKeepsTheNameAsWritten) {
  std::filesystem::create_directories("bbs");
  // The existing folder takes its spelling from the disk, so "BBS" becomes "bbs"; only the last
  // component may be missing without an error.
  HostPath p = resolve("BBS\\New.Log");
  EXPECT_EQ(p.error, 0);
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.path, "bbs/New.Log");
}

TEST_F(ResolveHostPath, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(resolve("NOWHERE\\LOG").error, kPathNotFound);
}

TEST_F(ResolveHostPath, FileWhereADirectoryIsExpectedIsPathNotFound) {
  dir.write_file("plain", "x");
  EXPECT_EQ(resolve("PLAIN\\LOG").error, kPathNotFound);
}

TEST_F(ResolveHostPath, DriveCIsTheRoot) {
  // The temporary directory itself lies under the root, in any case.
  std::string upper = dir.path();
  for (char& c : upper) c = upper_ascii(c);
  dir.write_file("log", "x");
  HostPath p = resolve("C:" + upper + "\\LOG");
  EXPECT_EQ(p.error, 0);
  EXPECT_TRUE(p.exists);
  EXPECT_EQ(p.path, dir.path() + "/log");
}

TEST_F(ResolveHostPath, DotComponentsPassThrough) {
  std::filesystem::create_directories("a/b");
  dir.write_file("a/log", "x");
  // The ".." is not folded away: "b" is matched and stays in the path, leaving the host to step
  // back up.
  HostPath p = resolve("A\\B\\..\\LOG");
  EXPECT_EQ(p.path, "a/b/../log");
  EXPECT_TRUE(p.exists);
}

TEST_F(ResolveHostPath, OpenCreatesAMissingFileAndFindsAnExistingOne) {
  OpenFile file;
  EXPECT_EQ(open_dos_file(fs, parse_dos_path("New.LOG"), Access::kAppend, file, folders), 0);
  ASSERT_TRUE(file.is_open());
  EXPECT_TRUE(file.readable);
  EXPECT_TRUE(file.writable);
  EXPECT_EQ(close_file(fs, file), 0);
  EXPECT_TRUE(dir.exists("New.LOG"));
  // This open gets the same `folders` as the first, so the file created in between must be found
  // through it.
  EXPECT_EQ(open_dos_file(fs, parse_dos_path("NEW.LOG"), Access::kAppend, file, folders), 0);
  EXPECT_EQ(close_file(fs, file), 0);
  EXPECT_FALSE(dir.exists("NEW.LOG"));  // found the existing one, made no second
}

TEST_F(ResolveHostPath, OpenOfADirectoryIsAnAccessError) {
  std::filesystem::create_directories("logdir");
  OpenFile file;
  EXPECT_EQ(open_dos_file(fs, parse_dos_path("LOGDIR"), Access::kAppend, file, folders), kPathFileAccessError);
  EXPECT_FALSE(file.is_open());
}

TEST_F(ResolveHostPath, DevicesOpenTheHostDevice) {
  OpenFile file;
  // The folder ANY need not exist, because a device name is opened whatever directory precedes it.
  EXPECT_EQ(open_dos_file(fs, parse_dos_path("C:\\ANY\\NUL"), Access::kAppend, file, folders), 0);
  EXPECT_TRUE(file.device);
  EXPECT_EQ(close_file(fs, file), 0);
}

}  // namespace
}  // namespace host
