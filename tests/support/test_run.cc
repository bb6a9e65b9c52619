/*
 * Gives tests a scratch folder and an in-process console run. TempDir makes its folder the working
 * directory of the whole process until it is destroyed. TestRun feeds the run from one descriptor
 * and collects its output in another, while run_program starts the built program as a child
 * instead.
 */
#include "support/test_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/console.h"
#include "host/file_system.h"
#include "support/launch.h"

namespace testing_support {

TempDir::TempDir() {
  previous_ = std::filesystem::current_path();
  std::string pattern = scratch_root() + "/tolvarin-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) abort();
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // Leaves the folder before deleting it.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test may have taken away its own access; without the owner's rights back, the contents could
  // not be removed. Errors are dropped because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write_file(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TempDir::read_file(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened reads as an empty string; use exists() to tell them apart.
  text << in.rdbuf();
  return text.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

TestRun::TestRun(std::string_view input, host::FileSystem* fs)
    : stdout_fd_(memory_file("")), stdin_fd_(memory_file(input)), run_(fs ? *fs : host::posix_file_system(), clock_) {
  console::use_descriptors(run_, stdin_fd_, stdout_fd_);
}

TestRun::~TestRun() {
  ::close(stdout_fd_);
  ::close(stdin_fd_);
}

std::string TestRun::output() {
  // Output the run still holds must reach the descriptor before it is read back.
  console::flush_output(run_);
  return read_all(stdout_fd_);
}

int run_until_end(const std::function<void()>& body) {
  int status = end_status(body);
  // A negative status marks the test failed but is still returned, so the caller carries on.
  if (status < 0) ADD_FAILURE() << "the run did not end";
  return status;
}

int run_program(const std::string& dir, const std::vector<std::string>& args, std::string_view input,
                std::string& out) {
  return run_program_limited(dir, args, input, Limits{}, out);
}

}  // namespace testing_support
