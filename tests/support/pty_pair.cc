/*
 * Opens a pseudo-terminal pair and moves bytes through it. Marks go in at the slave end and are
 * cut from what the master delivers, which shows that everything written earlier has arrived.
 */
#include "support/pty_pair.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testing_support {

PtyPair::PtyPair(int rows, int cols) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const char* name = ptsname(master_);
  if (name == nullptr) return;
  slave_name_ = name;
  // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(slave, TIOCSWINSZ, &size);
  // Set last, so ok() holds only when every step that can return early has succeeded.
  slave_ = slave;
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) ::close(slave_);
  close_master();
}

bool PtyPair::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

std::string PtyPair::write_mark() {
  // An application program command string: no terminal shows it, and no
  // frame, key echo or stamp run contains ESC _.
  std::string mark = "\x1b_mark " + std::to_string(++marks_) + "\x1b\\";
  if (::write(slave_, mark.data(), mark.size()) != ssize_t(mark.size())) return "";
  return mark;
}

void PtyPair::close_master() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool cut_mark(std::string& received, const std::string& mark) {
  size_t at = received.find(mark);
  // An empty mark would be found at 0, so a failed write_mark must be refused here.
  if (mark.empty() || at == std::string::npos) return false;
  received.erase(at, mark.size());
  return true;
}

}  // namespace testing_support
