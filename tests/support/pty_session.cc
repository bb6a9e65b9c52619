/*
 * Starts a program on its own pty and follows it through /proc. Output gathers in output_ until
 * take() removes it. send() notes the child's voluntary context switches before typing;
 * wait_settled then looks for a later switch, a sleep in poll and no unread input. For a key wait
 * it also writes a mark and reads up to it, so output_ holds all the program wrote.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace testing_support {
namespace {

// The pointers borrow from `strings`, which must outlive the result; the closing null is what
// execve needs to find the end.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

std::string read_proc(pid_t pid, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), name);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[1024];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace

PtySession::PtySession(const std::string& dir, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env, int rows, int cols)
    : pair_(rows, cols) {
  if (!pair_.ok()) return;
  const std::string& slave_name = pair_.slave_name();

  // Both arrays are built before fork, leaving the child nothing to allocate.
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> environment = c_strings(env);
  pid_t pid = fork();
  if (pid == 0) {
    // A new session also makes the child leader of its own process group, which lets the
    // destructor kill the whole group by -pid_.
    setsid();
    // Opened after setsid(), the slave becomes the controlling terminal.
    int tty = ::open(slave_name.c_str(), O_RDWR);
    if (tty < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    close_range(3, ~0U, 0);
    execve(args[0], args.data(), environment.data());
    _exit(127);
  }
  pid_ = pid;
}

PtySession::~PtySession() {
  // A child already reaped is left alone, since its pid may belong to another process by now.
  if (pid_ > 0 && !exited_) {
    kill(-pid_, SIGKILL);  // its whole process group: a traced program too
    waitpid(pid_, nullptr, 0);
  }
}

bool PtySession::can_observe() const {
  return pid_ > 0 && !read_proc(pid_, "syscall").empty() && voluntary_switches() >= 0;
}

// Waits up to the limit for the first bytes only, then takes whatever else is ready without
// waiting.
void PtySession::read_master(int timeout_ms) {
  pollfd p{pair_.master(), POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(pair_.master(), buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, size_t(n));
      pollfd more{pair_.master(), POLLIN, 0};
      if (::poll(&more, 1, 0) > 0) continue;
    }
    return;
  }
}

bool PtySession::wait_for_text(std::string_view text, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  // The whole of output_ is searched each time, so text split between two reads is still found.
  while (output_.find(text) == std::string::npos) {
    if (now_ms() > deadline) return false;
    read_master(10);
  }
  return true;
}

long PtySession::voluntary_switches() const {
  std::string status = read_proc(pid_, "status");
  // The leading newline keeps this from matching inside the nonvoluntary_ctxt_switches line.
  size_t at = status.find("\nvoluntary_ctxt_switches:");
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + std::strlen("\nvoluntary_ctxt_switches:"), nullptr, 10);
}

// Blocked in poll(); with `without_limit`, only in the wait for the next
// key, not in the short wait that completes an escape sequence.
bool PtySession::sleeping_in_poll(bool without_limit) const {
  std::string call = read_proc(pid_, "syscall");
  long number = -1;
  unsigned long long arg[3] = {};
  // A process that is not blocked has no call number and arguments here, so fewer than four fields
  // means it is not asleep.
  if (std::sscanf(call.c_str(), "%ld %llx %llx %llx", &number, &arg[0], &arg[1], &arg[2]) != 4) return false;
#ifdef SYS_poll
  // The third argument of poll is its time limit, where -1 means none; the cast to int drops any
  // upper bits. For ppoll it is a pointer, and null means no limit.
  if (number == SYS_poll) return !without_limit || int(arg[2]) == -1;
#endif
  if (number == SYS_ppoll) return !without_limit || arg[2] == 0;
  return false;
}

bool PtySession::collect_to_marker(int timeout_ms) {
  std::string mark = pair_.write_mark();
  if (mark.empty() || !wait_for_text(mark, timeout_ms)) return false;
  return cut_mark(output_, mark);
}

bool PtySession::wait_idle(int timeout_ms) { return wait_settled(true, timeout_ms); }

bool PtySession::wait_asleep(int timeout_ms) { return wait_settled(false, timeout_ms); }

bool PtySession::wait_settled(bool key_wait, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (now_ms() <= deadline) {
    // Draining in each round keeps a program that writes a lot from blocking on a full terminal,
    // and its 5 ms wait paces the loop.
    read_master(5);
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      return false;
    }
    int unread = 0;
    // In this order: it blocked since the key, it sleeps in the key wait,
    // and it has read every byte that reached it.
    if (voluntary_switches() > switches_at_send_ && sleeping_in_poll(key_wait) &&
        ioctl(pair_.slave(), FIONREAD, &unread) == 0 && unread == 0)
      return !key_wait || collect_to_marker(int(deadline - now_ms()) + 1000);
  }
  return false;
}

void PtySession::send(std::string_view keys) {
  // Read before typing: if the count is 12 here and still 12 later, the sleep seen is the one from
  // before the keys.
  switches_at_send_ = voluntary_switches();
  pair_.type(keys);
}

std::string PtySession::take() {
  std::string out;
  out.swap(output_);
  return out;
}

int PtySession::wait_exit(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (!exited_) {
    // The result is the raw wait status, not an exit code. It is kept in status_, so a child that
    // wait_settled already reaped is answered at once.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      collect_to_marker(timeout_ms);  // what it wrote last may still be on the way
      break;
    }
    if (now_ms() > deadline) return -1;
    read_master(10);
  }
  return status_;
}

}  // namespace testing_support
