#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "host/process.h"

namespace host {

void prepare_process() {
  // One poll tells about all three: a closed one is "not valid".
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (poll(standard, 3, 0) >= 0) {
    for (const pollfd& p : standard) {
      if (!(p.revents & POLLNVAL)) continue;
      int null = open("/dev/null", O_RDWR);
      if (null >= 0 && null != p.fd) close(null);  // taken meanwhile; cannot happen single-threaded
    }
  }
  // A reader that goes away, and a file that reaches the size limit, are
  // failed writes, reported as such.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool is_terminal(int fd) { return isatty(fd); }

// systemd names the journal's stream in JOURNAL_STREAM as "device:inode".
bool is_journal_stream(int fd) {
  const char* stream = getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  struct stat st;
  return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && fstat(fd, &st) == 0 &&
         st.st_dev == device && st.st_ino == inode;
}

}  // namespace host
