// DOS paths on Windows, where they are the host's own paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_open.h"
#include "dos/dos_path.h"
#include "dos/path_resolve.h"
#include "host/run_error.h"
#include "launch_windows.h"

namespace dos {
namespace {

using namespace host;

struct ParseCase {
  const char* text;
  int error;
  std::string root;
  std::vector<std::string> parts;
  Device device = Device::kNone;
};

void expect_parses(const ParseCase& c, const DriveMap& drives) {
  SCOPED_TRACE(c.text);
  DosPath p = parse_dos_path(c.text, drives);
  EXPECT_EQ(p.error, c.error);
  if (c.error) return;
  EXPECT_EQ(p.root, c.root);
  EXPECT_EQ(p.parts, c.parts);
  EXPECT_EQ(p.device, c.device);
}

TEST(ParseDosPath, EveryDriveIsTheHostsOwn) {
  const ParseCase cases[] = {
      {"C:\\BBS\\NODE1\\CALLERS.LOG", 0, "C:\\", {"BBS", "NODE1", "CALLERS.LOG"}},
      {"d:/bbs/callers.log", 0, "D:\\", {"bbs", "callers.log"}},
      {"\\LOGS\\NODE1.LOG", 0, "C:\\", {"LOGS", "NODE1.LOG"}},
      {"LOGS\\NODE1.LOG", 0, "", {"LOGS", "NODE1.LOG"}},
      {"C:\\DEV\\NUL", 0, "C:\\", {"DEV", "NUL"}, Device::kNul},
  };
  for (const ParseCase& c : cases) expect_parses(c, DriveMap::standard());
}

TEST(ParseDriveMap, AnEmulatorsDriveInAFolderOrOnAShare) {
  DriveMap drives = parse_drive_map("C=D:\\DOSBOX\\C\\;F=\\\\SERVER\\BBS;G=E:\\");
  ASSERT_TRUE(drives.left_out.empty());
  const ParseCase cases[] = {
      {"C:\\BBS\\LOG", 0, "D:\\DOSBOX\\C", {"BBS", "LOG"}},
      {"F:NODE2.LOG", 0, "\\\\SERVER\\BBS", {"NODE2.LOG"}},
      {"G:\\NODE3.LOG", 0, "E:\\", {"NODE3.LOG"}},
      // A setting maps the drives it names and no other.
      {"D:\\LOG", kDeviceUnavailable, "", {}},
  };
  for (const ParseCase& c : cases) expect_parses(c, drives);
  // A folder that is no full path of the host's maps the drive nowhere.
  EXPECT_EQ(parse_drive_map("C=DOSBOX\\C").root('C'), "");
  EXPECT_EQ(parse_drive_map("C=D:DOSBOX").root('C'), "");
}

TEST(DeviceHostPath, ConIsTheConsole) {
  EXPECT_STREQ(device_host_path(Device::kCon), "CONOUT$");
  EXPECT_STREQ(device_host_path(Device::kNul), "NUL");
}

// The walk finds each component in any case and creates a missing log under
// its name as written.
TEST(OpenDosFile, FindsTheLogInAnyCaseAndCreatesAMissingOne) {
  windows_testing::ScratchFolder tree;
  tree.write("bbs/node1/callers.log", "CALLER\r\n");
  tree.write("bbs/node2/keep.txt", "");
  const std::string drives = "C=" + tree.path().string();
  FileSystem& fs = system_file_system();
  Folders folders;
  OpenFile file;
  ASSERT_EQ(open_dos_file(fs, parse_dos_path("C:\\BBS\\NODE1\\CALLERS.LOG", parse_drive_map(drives.c_str())),
                          Access::kAppend, file, folders),
            0);
  FileInfo info;
  ASSERT_EQ(fs.stat_fd(file.fd, info), 0);
  EXPECT_EQ(info.size, 8);
  close_file(fs, file);
  ASSERT_EQ(open_dos_file(fs, parse_dos_path("C:\\BBS\\NODE2\\NEW.LOG", parse_drive_map(drives.c_str())),
                          Access::kAppend, file, folders),
            0);
  EXPECT_TRUE(tree.exists("bbs/node2/NEW.LOG"));
  // Windows has no unnamed files: the log is made under its name, and,
  // closed with nothing written, stays, as a node may have written to it.
  close_file(fs, file);
  EXPECT_TRUE(tree.exists("bbs/node2/NEW.LOG"));
  EXPECT_EQ(open_dos_file(fs, parse_dos_path("C:\\BBS\\NODE9\\NEW.LOG", parse_drive_map(drives.c_str())),
                          Access::kAppend, file, folders),
            kPathNotFound);
}

}  // namespace
}  // namespace dos
