// The run's open files: whatever a layer enters is closed at every end of
// the run, in the order entered, and an owner that goes takes its file out.
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "console/run.h"
#include "console/run_end.h"
#include "host/outcome.h"
#include "host/run_error.h"
#include "support/faulty_fs.h"
#include "support/test_run.h"

namespace console {
namespace {

using testing_support::Fault;
using testing_support::FaultyFileSystem;
using testing_support::FsOp;
using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;

// Opens a new file `name` into `owner`, as a layer would.
void open_into(FaultyFileSystem& fs, RunFile& owner, const std::string& name) {
  owner.file.fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_TRUE(owner.file.is_open()) << name;
  owner.file.path = name;
  fs.name_fd(owner.file.fd, name);
}

bool is_closed(int fd) { return fcntl(fd, F_GETFD) == -1; }

TEST(OpenFiles, EveryEndClosesWhatIsEnteredInOrder) {
  struct EndCase {
    const char* name;
    void (*end)(console::Run&);
    int status;
  };
  const EndCase cases[] = {
      {"the program's end", [](console::Run& run) { end_program(run); }, 0},
      {"a failure", [](console::Run& run) { fail(run, host::kDiskFull); }, host::kDiskFull},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultyFileSystem fs;
    // Both closes fail: the end goes on to the second and names the first.
    fs.add(Fault{FsOp::kClose, ".LOG", 1, 2, EIO});
    TestRun t("", &fs);
    console::Run& run = t.run();
    RunFile first(run), second(run);
    open_into(fs, first, "FIRST.LOG");
    open_into(fs, second, "SECOND.LOG");
    const int fds[] = {first.file.fd, second.file.fd};
    int status = run_until_end([&] { c.end(run); });
    for (int fd : fds) EXPECT_TRUE(is_closed(fd)) << "a file the run had entered was left open";
    EXPECT_FALSE(first.file.is_open());
    EXPECT_FALSE(second.file.is_open());
    if (c.status == 0) {
      // A close that fails at the end is the run's failure.
      EXPECT_EQ(status, host::run_error_for(host::Outcome::kDeviceFailed, host::FileOp::kClose));
      EXPECT_EQ(run.failure_detail, "FIRST.LOG: " + std::string(std::strerror(EIO)));
    } else {
      EXPECT_EQ(status, c.status);
    }
  }
}

TEST(OpenFiles, AnOwnerThatGoesTakesItsFileOutAndClosesIt) {
  TempDir dir;
  FaultyFileSystem fs;
  TestRun t("", &fs);
  console::Run& run = t.run();
  RunFile kept(run);
  int fd = -1;
  {
    RunFile gone(run);
    open_into(fs, gone, "GONE.LOG");
    fd = gone.file.fd;
    EXPECT_EQ(run.open_files.entered().size(), 2u);
  }
  EXPECT_TRUE(is_closed(fd));
  ASSERT_EQ(run.open_files.entered().size(), 1u);
  EXPECT_EQ(run.open_files.entered()[0], &kept.file);
  EXPECT_EQ(run_until_end([&] { end_program(run); }), 0);
}

}  // namespace
}  // namespace console
