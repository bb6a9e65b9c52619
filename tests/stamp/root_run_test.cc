// A stamp run as root (the boot unit) writing into a folder that belongs to
// another user, the BBS user: it acts as that folder's owner, so nothing
// that user plants there makes root write where the user could not, and the
// logs it creates stay the user's to append to.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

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
using testing_support::kNobody;
using testing_support::kStampSize;
using testing_support::TempDir;

const std::string kSecret = "root's own\n";

struct RootCase {
  const char* name;
  std::function<void()> prepare;  // runs in the working folder; BBS exists
  int status;                     // with 0, BBS/CALLERS.LOG holds `kept` and a stamp
  std::string kept;
};

void make_root_file(const char* path, mode_t mode) {
  std::FILE* f = std::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fputs(kSecret.c_str(), f);
  std::fclose(f);
  ASSERT_EQ(chmod(path, mode), 0);
}

TEST(RootRun, ActsAsTheOwnerOfTheLogsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, as the boot unit runs";
  const RootCase cases[] = {
      {"a new log belongs to the folder's owner", [] {}, 0, ""},
      {"the owner's own log",
       [] {
         make_root_file("BBS/CALLERS.LOG", 0644);
         ASSERT_EQ(chown("BBS/CALLERS.LOG", kNobody, kNobody), 0);
       },
       0, kSecret},
      {"a link planted to a file only root may write", [] { ASSERT_EQ(symlink("../SECRET", "BBS/CALLERS.LOG"), 0); },
       host::kPathFileAccessError, ""},
      {"a second name planted for a file only root may write", [] { ASSERT_EQ(link("SECRET", "BBS/CALLERS.LOG"), 0); },
       host::kPathFileAccessError, ""},
      {"a log of root's in the owner's folder is refused, never handed over",
       [] { make_root_file("BBS/CALLERS.LOG", 0644); }, host::kPathFileAccessError, ""},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The folders above the log must let its owner through, as /var/lib does.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir("BBS", 0755), 0);
    ASSERT_EQ(chown("BBS", kNobody, kNobody), 0);
    make_root_file("SECRET", 0600);
    dir.write_file("TOLVARIN.SET", nodes::make_record("BBS\\CALLERS.LOG"));
    c.prepare();

    std::string out;
    EXPECT_EQ(testing_support::run_program(dir.path(), {}, "", out), c.status) << out;
    EXPECT_EQ(dir.read_file("SECRET"), kSecret) << "root's file was written";
    struct stat secret;
    ASSERT_EQ(stat("SECRET", &secret), 0);
    EXPECT_EQ(secret.st_uid, 0u) << "root's file was given away";
    if (c.status != 0) {
      EXPECT_TRUE(is_report_of(out, c.status)) << out;
      continue;
    }
    std::string log = dir.read_file("BBS/CALLERS.LOG");
    EXPECT_EQ(log.substr(0, c.kept.size()), c.kept);
    EXPECT_EQ(log.size(), c.kept.size() + kStampSize);
    // The node, running as the folder's owner, can go on appending.
    struct stat st;
    ASSERT_EQ(lstat("BBS/CALLERS.LOG", &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
  }
}

}  // namespace
}  // namespace stamp
