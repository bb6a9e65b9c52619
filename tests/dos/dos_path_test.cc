#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "dos/dos_open.h"
#include "dos/path_resolve.h"
#include "host/run_error.h"
#include "support/test_run.h"
#include "text/ascii.h"

namespace dos {

using namespace host;
namespace {

struct ParseCase {
  const char* text;
  int error;
  std::string root;  // the host folder it starts from
  std::vector<std::string> parts;
  Device device = Device::kNone;
};

const ParseCase kParseCases[] = {
    {"C:\\BBS\\NODE1\\CALLERS.LOG", 0, "/", {"BBS", "NODE1", "CALLERS.LOG"}},
    {"c:/bbs/callers.log", 0, "/", {"bbs", "callers.log"}},
    {"C:CALLERS.LOG", 0, "/", {"CALLERS.LOG"}},
    {"CALLERS.LOG", 0, "", {"CALLERS.LOG"}},
    {"LOGS\\NODE1.LOG", 0, "", {"LOGS", "NODE1.LOG"}},
    {"\\LOGS\\NODE1.LOG", 0, "/", {"LOGS", "NODE1.LOG"}},
    {"C:\\\\BBS\\\\LOG", 0, "/", {"BBS", "LOG"}},
    {"..\\UP.LOG", 0, "", {"..", "UP.LOG"}},
    {"C:\\DEV\\NUL", 0, "/", {"DEV", "NUL"}, Device::kNul},
    {"nul.log", 0, "", {"nul.log"}, Device::kNul},
    {"Con", 0, "", {"Con"}, Device::kCon},
    {"CONFIG.LOG", 0, "", {"CONFIG.LOG"}},
    {"NULL.LOG", 0, "", {"NULL.LOG"}},
    {"con.a.b", 0, "", {"con.a.b"}, Device::kCon},
    {"NU", 0, "", {"NU"}},
    {"", kBadFileNameOrNumber, "", {}},
    {"D:\\BBS\\LOG", kDeviceUnavailable, "", {}},
    {"a:LOG", kDeviceUnavailable, "", {}},
    {"C:\\BBS\\*.LOG", kBadFileName, "", {}},
    {"LOG?", kBadFileName, "", {}},
    {"A\"B", kBadFileName, "", {}},
    {"A<B", kBadFileName, "", {}},
    {"A>B", kBadFileName, "", {}},
    {"A|B", kBadFileName, "", {}},
    {"C:\\BBS:LOG", kBadFileName, "", {}},
    {"1:LOG", kBadFileName, "", {}},
    {"LOG\tFILE", kBadFileName, "", {}},
    {"C:\\BBS\\", kBadFileName, "", {}},
    {"C:", kBadFileName, "", {}},
};

TEST(ParseDosPath, Table) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    DosPath p = parse_dos_path(c.text);
    EXPECT_EQ(p.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(p.root, c.root);
    EXPECT_EQ(p.parts, c.parts);
    EXPECT_EQ(p.device, c.device);
  }
}

// A path parsed into one that held another, longer or shorter, failed or
// not, is what a fresh parse makes of it: nothing of the one before stays.
TEST(ParseDosPath, IntoAnEarlierPathKeepsNothingOfIt) {
  for (const ParseCase& before : kParseCases) {
    for (const ParseCase& c : kParseCases) {
      DosPath p = parse_dos_path(before.text);
      parse_dos_path(c.text, DriveMap::standard(), p);
      DosPath fresh = parse_dos_path(c.text);
      SCOPED_TRACE(std::string(before.text) + " then " + c.text);
      EXPECT_EQ(p.error, fresh.error);
      EXPECT_EQ(p.drive, fresh.drive);
      EXPECT_EQ(p.root, fresh.root);
      EXPECT_EQ(p.parts, fresh.parts);
      EXPECT_EQ(p.device, fresh.device);
    }
  }
}

TEST(ParseDosPath, ZeroByteInsideIsIllegal) {
  EXPECT_EQ(parse_dos_path(std::string_view("LOG\0X", 5)).error, kBadFileName);
}

TEST(ParseDosPath, IllegalCharacterWinsOverUnknownDrive) { EXPECT_EQ(parse_dos_path("D:\\*").error, kBadFileName); }

// An emulator's drive C: in a folder, and a network drive.
TEST(ParseDosPath, DrivesLieWhereTheMapPutsThem) {
  DriveMap drives = parse_drive_map("C=/srv/dos/c;f=/mnt/bbs/");
  ASSERT_TRUE(drives.left_out.empty());
  const ParseCase cases[] = {
      {"C:\\BBS\\LOG", 0, "/srv/dos/c", {"BBS", "LOG"}},
      {"\\BBS\\LOG", 0, "/srv/dos/c", {"BBS", "LOG"}},
      {"F:\\NODE2.LOG", 0, "/mnt/bbs", {"NODE2.LOG"}},
      {"f:NODE2.LOG", 0, "/mnt/bbs", {"NODE2.LOG"}},
      {"BBS\\LOG", 0, "", {"BBS", "LOG"}},
      {"D:\\LOG", kDeviceUnavailable, "", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    DosPath p = parse_dos_path(c.text, drives);
    EXPECT_EQ(p.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(p.root, c.root);
    EXPECT_EQ(p.parts, c.parts);
  }
  EXPECT_EQ(literal_host_path(parse_dos_path("C:\\BBS\\LOG", drives)), "/srv/dos/c/BBS/LOG");
}

// Blanks around ";" and "=" are allowed. An entry that cannot be read is left
// out, its drive (when it can be told) maps nowhere and says why, and the
// other entries map as they say.
TEST(ParseDriveMap, ABadEntryMapsNoDriveAndTheOthersMap) {
  struct Case {
    const char* setting;
    std::map<char, std::string> roots;  // every drive that maps
    char drive;                         // one left unmapped by the entry in trouble
    const char* why;                    // part of why; empty: nothing left out
  };
  const Case cases[] = {
      {"C=/srv/dos/c", {{'C', "/srv/dos/c"}}, 0, ""},
      {"C=/a;;D=/b;", {{'C', "/a"}, {'D', "/b"}}, 0, ""},
      {"C=/srv/dos/c; D=/tmp", {{'C', "/srv/dos/c"}, {'D', "/tmp"}}, 0, ""},
      {" C = /srv/dos/c ;\tf= /mnt/bbs/ ", {{'C', "/srv/dos/c"}, {'F', "/mnt/bbs"}}, 0, ""},
      // Blanks inside a folder's name are its own.
      {"C=/srv/my bbs", {{'C', "/srv/my bbs"}}, 0, ""},
      {"C:/srv/dos/c", {}, 'C', "'C:/srv/dos/c' is not LETTER=FOLDER"},
      {"CD=/x;D=/d", {{'D', "/d"}}, 'C', "'CD=/x' is not LETTER=FOLDER"},
      {"1=/x;D=/d", {{'D', "/d"}}, 'C', "'1=/x' is not LETTER=FOLDER"},
      {"C=;D=/d", {{'D', "/d"}}, 'C', "'C=' is not LETTER=FOLDER"},
      {"C=relative/dir; D=/d", {{'D', "/d"}}, 'C', "the folder of drive C: is not a full path"},
      // Neither of two folders is taken for the one drive.
      {"C=/a;D=/d;c=/b", {{'D', "/d"}}, 'C', "drive C: is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    DriveMap map = parse_drive_map(c.setting);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      auto wanted = c.roots.find(letter);
      EXPECT_EQ(map.root(letter), wanted == c.roots.end() ? "" : wanted->second) << letter;
    }
    EXPECT_EQ(map.left_out.empty(), *c.why == '\0');
    if (*c.why == '\0') continue;
    EXPECT_NE(map.why_unmapped(c.drive).find(c.why), std::string::npos) << map.why_unmapped(c.drive);
  }
  // A drive the setting does not name has no trouble to tell of, unless an
  // entry's letter cannot be told: that one may have meant it.
  EXPECT_EQ(parse_drive_map("C=rel;D=/d").why_unmapped('E'), "");
  EXPECT_NE(parse_drive_map("C:/x;D=/d").why_unmapped('E'), "");
  EXPECT_EQ(parse_drive_map(nullptr).root('C'), "/");
  EXPECT_EQ(parse_drive_map("").root('C'), "/");
  EXPECT_EQ(parse_drive_map("  ").root('C'), "/");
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

  Place resolve(const std::string& dos) {
    Folders fresh;
    return resolve_host_path(fs, parse_dos_path(dos), fresh);
  }
};

TEST_F(ResolveHostPath, MatchesEveryComponentWithoutRegardToCase) {
  std::filesystem::create_directories("bbs/Node1");
  dir.write_file("bbs/Node1/callers.log", "x");
  Place p = resolve("BBS\\NODE1\\CALLERS.LOG");
  EXPECT_EQ(p.error, 0);
  EXPECT_TRUE(p.exists);
  EXPECT_EQ(p.path, "bbs/Node1/callers.log");
}

TEST_F(ResolveHostPath, ExactMatchWinsOverOtherCases) {
  dir.write_file("log", "lower");
  dir.write_file("LOG", "upper");
  dir.write_file("Log", "mixed");
  EXPECT_EQ(resolve("Log").path, "Log");
  EXPECT_EQ(resolve("LOG").path, "LOG");
  // Without an exact match: the name in lower case, as Linux names are most
  // often written; else, the choice is stable: the smallest name.
  EXPECT_EQ(resolve("lOg").path, "log");
  std::filesystem::remove("log");
  EXPECT_EQ(resolve("lOg").path, "LOG");
}

TEST_F(ResolveHostPath, MissingLastComponentKeepsTheNameAsWritten) {
  std::filesystem::create_directories("bbs");
  Place p = resolve("BBS\\New.Log");
  EXPECT_EQ(p.error, 0);
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.path, "bbs/New.Log");
}

TEST_F(ResolveHostPath, MissingDirectoryIsPathNotFound) { EXPECT_EQ(resolve("NOWHERE\\LOG").error, kPathNotFound); }

TEST_F(ResolveHostPath, FileWhereADirectoryIsExpectedIsPathNotFound) {
  dir.write_file("plain", "x");
  EXPECT_EQ(resolve("PLAIN\\LOG").error, kPathNotFound);
}

// Records in the folder of the record before them take the folder that walk
// found; every other record is walked: each leads where a walk of its own
// in a fresh task leads.
TEST_F(ResolveHostPath, ARecordInTheFolderBeforeLeadsWhereAWalkOfItsOwnDoes) {
  std::filesystem::create_directories("bbs/node1");
  std::filesystem::create_directories("BBS");
  std::filesystem::create_directories("other");
  for (const char* log : {"bbs/a.log", "bbs/b.log", "BBS/a.log", "other/a.log", "bbs/node1/a.log", "a.log"})
    dir.write_file(log, "x");
  const std::string here = std::filesystem::current_path().string();
  const std::string up = "..\\" + std::filesystem::current_path().filename().string();
  const std::vector<std::string> records = {"bbs\\a.log",          "bbs\\b.log",
                                            "BBS\\a.log",          "BBS\\b.log",
                                            "other\\a.log",        "bbs\\node1\\a.log",
                                            "bbs\\a.log",          "a.log",
                                            "bbs\\a.log",          "\\bbs\\a.log",
                                            "bbs\\a.log",          up + "\\bbs\\a.log",
                                            up + "\\bbs\\b.log",   "C:" + here + "\\bbs\\a.log",
                                            here + "\\bbs\\b.log", "C:" + here + "\\BBS\\a.log",
                                            ".\\bbs\\a.log",       "bbs\\.\\b.log",
                                            "bbs\\b.log"};
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    Place kept = resolve_host_path(fs, parse_dos_path(record), folders);
    Place fresh = resolve(record);
    EXPECT_EQ(kept.error, fresh.error);
    EXPECT_EQ(kept.exists, fresh.exists);
    EXPECT_EQ(kept.path, fresh.path);
    EXPECT_EQ(kept.info.inode, fresh.info.inode);
  }
}

// Past the most folders a task keeps, what it kept goes, the folder of the
// last walk with it: the next record in that folder is walked again.
TEST_F(ResolveHostPath, ARecordInTheFolderBeforeIsWalkedAgainOnceTheKeptFoldersGo) {
  const int kFolders = int(Folders::kMostKept) + 20;
  for (int n = 0; n < kFolders; ++n) {
    std::filesystem::create_directories("f" + std::to_string(n));
    dir.write_file("f" + std::to_string(n) + "/a.log", "x");
    dir.write_file("f" + std::to_string(n) + "/b.log", "x");
  }
  for (int n = 0; n < kFolders; ++n) {
    for (const char* log : {"a.log", "b.log"}) {
      Place p = resolve_host_path(fs, parse_dos_path("F" + std::to_string(n) + "\\" + log), folders);
      ASSERT_EQ(p.error, 0) << n << " " << log << ": " << p.trouble.words();
      EXPECT_TRUE(p.exists) << n << " " << log;
      EXPECT_EQ(p.path, "f" + std::to_string(n) + "/" + log);
    }
  }
}

TEST_F(ResolveHostPath, DriveCIsTheRoot) {
  // The temporary directory itself lies under the root, in any case.
  std::string upper = dir.path();
  for (char& c : upper) c = text::ascii_upper(c);
  dir.write_file("log", "x");
  Place p = resolve("C:" + upper + "\\LOG");
  EXPECT_EQ(p.error, 0);
  EXPECT_TRUE(p.exists);
  EXPECT_EQ(p.path, dir.path() + "/log");
}

TEST_F(ResolveHostPath, DotComponentsGoBackAlongThePathWalked) {
  std::filesystem::create_directories("a/b");
  dir.write_file("a/log", "x");
  Place p = resolve("A\\B\\..\\.\\LOG");
  EXPECT_EQ(p.path, "a/log");
  EXPECT_TRUE(p.exists);
}

// Host names are UTF-8: a code page 437 letter stands for its character,
// matched without regard to case as the ASCII letters are.
TEST_F(ResolveHostPath, CodePage437LettersFindUtf8Names) {
  struct Case {
    const char* on_disk;
    std::string record;
  };
  // The record's letter for the one on disk.
  const Case cases[] = {
      {"caf\u00e9", "CAF\x82"},      // é for é
      {"CAF\u00c9", "CAF\x82"},      // é for É
      {"Caf\u00e9", "CAF\x90"},      // É for é
      {"\u00c7a.log", "\207A.LOG"},  // ç for Ç
      {"\u03a3igma", "\xe5IGMA"},    // σ for Σ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_disk);
    testing_support::TempDir scratch;
    std::filesystem::create_directories(std::string("bbs/") + c.on_disk);
    Place p = resolve("BBS\\" + c.record + "\\LOG");
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.path, std::string("bbs/") + c.on_disk + "/LOG");
  }
}

TEST_F(ResolveHostPath, ANameInTheRecordsOwnBytesMatchesFirst) {
  // The UTF-8 name sorts first, so only the rule puts the other ahead.
  dir.write_file("caf\x82", "raw");
  dir.write_file("CAF\u00e9", "utf-8");
  EXPECT_EQ(resolve("caf\x82").path, "caf\x82");
}

TEST_F(ResolveHostPath, ANewNameIsWrittenInUtf8) {
  Place p = resolve("NEW\x82.LOG");
  EXPECT_FALSE(p.exists);
  EXPECT_EQ(p.path, "NEW\u00e9.LOG");
}

// A run as root writes no log in a folder others may change. The folder's
// mode is asked once, and again when its entries are listed to find a name:
// from then on the mode seen then decides, for every record after.
TEST_F(ResolveHostPath, AsRootAFolderSeenOpenToOthersIsRefusedFromThenOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  std::filesystem::create_directories("f");
  dir.write_file("f/a.log", "x");
  OpenFile file;
  auto open_log = [&](const char* record, Trouble& trouble) {
    int rc = open_dos_file(fs, parse_dos_path(record), Access::kAppend, file, folders, &trouble);
    close_file(fs, file);
    return rc;
  };
  Trouble trouble;
  EXPECT_EQ(open_log("F\\A.LOG", trouble), 0);
  ASSERT_EQ(chmod("f", 0777), 0);
  // Asked before: the mode as it was.
  EXPECT_EQ(open_log("F\\A.LOG", trouble), 0) << trouble.words();
  // A name not there lists the folder, which tells its mode now.
  EXPECT_EQ(open_log("F\\NEW.LOG", trouble), kPathFileAccessError);
  EXPECT_NE(trouble.words().find("others than its owner may write"), std::string::npos) << trouble.words();
  EXPECT_EQ(open_log("F\\A.LOG", trouble), kPathFileAccessError);
  EXPECT_NE(trouble.words().find("others than its owner may write"), std::string::npos) << trouble.words();
}

TEST_F(ResolveHostPath, OpenCreatesAMissingFileAndFindsAnExistingOne) {
  OpenFile file;
  EXPECT_EQ(open_dos_file(fs, parse_dos_path("New.LOG"), Access::kAppend, file, folders), 0);
  ASSERT_TRUE(file.is_open());
  EXPECT_TRUE(file.readable);
  EXPECT_TRUE(file.writable);
  // A log closed empty goes again; one given its text stays.
  keep_created(fs, file);
  EXPECT_EQ(close_file(fs, file), 0);
  EXPECT_TRUE(dir.exists("New.LOG"));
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
  EXPECT_EQ(open_dos_file(fs, parse_dos_path("C:\\ANY\\NUL"), Access::kAppend, file, folders), 0);
  EXPECT_TRUE(file.device);
  EXPECT_EQ(close_file(fs, file), 0);
}

}  // namespace
}  // namespace dos
