#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/charset.h"
#include "host/terminal.h"

namespace host {
namespace {

// What an async-signal-safe restore needs, precomputed: a signal handler may
// only write this string and put the saved modes back.
struct EmergencyRestore {
  int fd = -1;
  termios saved{};
  termios raw{};
  bool have_saved = false;
  bool have_raw = false;
  char text[128] = {};
  size_t text_size = 0;
  char rearm[64] = {};  // what a continue after a stop draws again
  size_t rearm_size = 0;
};

EmergencyRestore g_restore;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_redraw = 0;

void write_quietly(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= size_t(n);
  }
}

void restore_now() {
  int saved_errno = errno;
  if (g_armed) {
    write_quietly(g_restore.fd, g_restore.text, g_restore.text_size);
    // Modes the run never changed are left alone: setting them from the
    // background would stop the job.
    if (g_restore.have_raw) tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  }
  errno = saved_errno;
}

void on_fatal_signal(int sig) {
  restore_now();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns: the default end
}

void on_continue(int);

void on_stop_signal(int) {
  restore_now();
  signal(SIGTSTP, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  raise(SIGTSTP);  // stops here until continued
  // An orphaned process group is not stopped at all and no continue
  // follows: take the terminal back as a continue would.
  on_continue(SIGCONT);
  struct sigaction again {};
  again.sa_handler = on_stop_signal;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
}

void on_continue(int) {
  int saved_errno = errno;
  if (g_armed) {
    if (g_restore.have_raw) tcsetattr(g_restore.fd, TCSANOW, &g_restore.raw);
    write_quietly(g_restore.fd, g_restore.rearm, g_restore.rearm_size);
  }
  g_redraw = 1;
  errno = saved_errno;
}

void on_resize(int) { g_redraw = 1; }

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a key must wake up to redraw.
  sigaction(sig, &action, nullptr);
}

void copy_into(char* dst, size_t cap, size_t& size, const std::string& text) {
  size = text.size() < cap ? text.size() : cap;
  memcpy(dst, text.data(), size);
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && !isatty(STDOUT_FILENO)) return nullptr;
  // What the terminal shows and sends is in the user's locale.
  setlocale(LC_CTYPE, "");
  if (fd < 0) return open_on(STDOUT_FILENO);
  std::unique_ptr<Terminal> terminal = open_on(fd);
  if (terminal)
    terminal->owns_fd_ = true;
  else
    ::close(fd);
  return terminal;
}

std::unique_ptr<Terminal> Terminal::open_on(int fd) {
  std::unique_ptr<Terminal> terminal(new Terminal(fd, false));
  terminal->caps_ = read_terminal_caps(fd);
  terminal->utf8_ = locale_is_utf8();
  termios modes{};
  if (tcgetattr(fd, &modes) == 0) {
    g_restore.saved = modes;
    g_restore.have_saved = true;
    terminal->erase_ = modes.c_cc[VERASE];
    terminal->stops_background_ = (modes.c_lflag & TOSTOP) != 0;
  }
  terminal->arm_emergency_restore();
  terminal->write(terminal->caps_.hide);
  return terminal;
}

Terminal::Terminal(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {}

Terminal::~Terminal() {
  restore();
  if (owns_fd_) ::close(fd_);
}

void Terminal::arm_emergency_restore() {
  g_restore.fd = fd_;
  copy_into(g_restore.text, sizeof g_restore.text, g_restore.text_size, caps_.show);
  copy_into(g_restore.rearm, sizeof g_restore.rearm, g_restore.rearm_size, caps_.hide);
  g_armed = 1;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) install(sig, on_fatal_signal);
  install(SIGTSTP, on_stop_signal);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
}

void Terminal::enter_raw_input() {
  if (raw_ || !g_restore.have_saved) return;
  termios raw = g_restore.saved;
  raw.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  // Bytes go out as written: every line end the program writes is CR LF
  // already, which ONLCR would make CR CR LF.
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Keys typed before the program started stay queued, as on the PC.
  if (tcsetattr(fd_, TCSADRAIN, &raw) == 0) {
    g_restore.raw = raw;
    g_restore.have_raw = true;
    raw_ = true;
  }
}

void Terminal::write(std::string_view bytes) {
  if (restored_) return;
  if (stops_background_ && !in_foreground()) return;
  write_quietly(fd_, bytes.data(), bytes.size());
}

bool Terminal::in_foreground() const { return tcgetpgrp(fd_) == getpgrp(); }

void Terminal::rearm_emergency_text() {
  g_armed = 0;  // no handler may write a half-copied text
  copy_into(g_restore.text, sizeof g_restore.text, g_restore.text_size, end_text());
  g_armed = 1;
}

TerminalSize Terminal::size() const {
  winsize ws{};
  TerminalSize size;
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.cols = ws.ws_col;
  }
  return size;
}

InputRead Terminal::read_input(int fd, bool waiting) {
  InputRead in;
  char buffer[256];
  while (waiting || wait_input(fd, 0) == Wait::kReady) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Bytes read before the end are given first; the next read finds it.
      if (in.bytes.empty()) in.outcome = InputOutcome::kEnded;
      return in;
    }
    in.outcome = InputOutcome::kBytes;
    in.bytes.append(buffer, size_t(n));
    // A read that did not fill the buffer took everything there was.
    if (size_t(n) < sizeof buffer) break;
    waiting = false;
  }
  return in;
}

Wait Terminal::wait_input(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int n = ::poll(&p, 1, timeout_ms);
  if (n < 0) return Wait::kInterrupted;
  if (n == 0) return Wait::kTimeout;
  return Wait::kReady;
}

void Terminal::discard_input(int fd) { tcflush(fd, TCIFLUSH); }

void Terminal::restore() {
  if (restored_) return;
  std::string text = end_text();
  if (!stops_background_ || in_foreground()) write_quietly(fd_, text.data(), text.size());
  if (raw_) tcsetattr(fd_, TCSADRAIN, &g_restore.saved);
  g_armed = 0;
  restored_ = true;
}

bool Terminal::take_redraw_request() {
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}

}  // namespace host
