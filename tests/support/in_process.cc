/*
 * Keeps a run's files in anonymous memory and turns the exception that ends a run into a plain
 * status.
 */
#include "support/in_process.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "console/run.h"

namespace testing_support {

int memory_file(std::string_view bytes) {
  int fd = memfd_create("tolvarin-test", MFD_CLOEXEC);
  // No caller has to check for failure: the process stops here instead.
  if (fd < 0 || (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))) abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  // Writing, even by a child sharing the descriptor, leaves the offset at the end.
  lseek(fd, 0, SEEK_SET);
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

int end_status(const std::function<void()>& body) {
  try {
    body();
  } catch (const console::RunEnd& end) {
    // Other exceptions pass through to the caller.
    return end.status;
  }
  return -1;
}

}  // namespace testing_support
