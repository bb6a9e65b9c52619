/*
 * Starts programs in child processes under conditions a test chooses, and collects their status
 * and output. `start_program` forks, sets up descriptors, environment, folder, user and limits in
 * the child, and then executes; `wait_program` reaps it, and the run helpers read the output from
 * memory files afterwards. A gate can hold a prepared child until the test lets it go. The rest
 * finds places the user nobody can reach and holds file locks from another process.
 */
#include "support/launch.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_run.h"

namespace testing_support {

Gate::Gate() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
}

Gate::~Gate() {
  // Releases first, so a child still waiting goes on instead of hanging.
  release();
  if (read_fd_ >= 0) ::close(read_fd_);
}

void Gate::pass() const {
  // Every copy of the writing end must close for the gate to open, this
  // child's own too.
  ::close(write_fd_);
  char byte;
  // Nothing is ever written: the read returns 0 once the last writing end is closed, and only an
  // interrupted read is repeated.
  while (read(read_fd_, &byte, 1) < 0 && errno == EINTR) {
  }
}

void Gate::release() {
  if (write_fd_ >= 0) ::close(write_fd_);
  // Keeps a second call, such as the destructor's, from closing a number that has since been
  // reused.
  write_fd_ = -1;
}

pid_t start_program(const Launch& launch, const Gate* gate) {
  // Opened before the privileges go, so a build folder nobody may enter
  // still runs.
  int program = ::open(TOLVARIN_BINARY_PATH, O_RDONLY | O_CLOEXEC);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 lose the close-on-exec flag, so 0 and 1 survive the exec though
    // their sources do not.
    dup2(launch.stdin_fd >= 0 ? launch.stdin_fd : null, 0);
    dup2(launch.stdout_fd >= 0 ? launch.stdout_fd : null, 1);
    if (launch.stderr_fd >= 0) dup2(launch.stderr_fd, 2);
    // putenv keeps the pointer itself; the strings live in the child's copy of `launch` until the
    // exec. Names in `unset` are removed afterwards, so they win over `env`.
    for (const std::string& e : launch.env) putenv(const_cast<char*>(e.c_str()));
    for (const std::string& name : launch.unset) unsetenv(name.c_str());
    // Done while still root, so a folder closed to nobody can be entered.
    if (chdir(launch.dir.c_str()) != 0) _exit(127);
    setsid();  // no controlling terminal: the program sees none
    if (launch.limits.unprivileged && geteuid() == 0) {
      // The user goes last: after setuid the child would no longer have the right to change its
      // groups.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    if (launch.limits.max_file_size > 0) {
      rlimit limit{rlim_t(launch.limits.max_file_size), rlim_t(launch.limits.max_file_size)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (gate) gate->pass();
    // Descriptors the test inherited would count against the limit.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    if (launch.limits.max_files > 0) {
      rlimit limit{rlim_t(launch.limits.max_files), rlim_t(launch.limits.max_files)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
    }
    for (int fd : launch.closed) ::close(fd);
    // A command replaces the built program: `args` is not used and the address-space limit is not
    // applied. Its first word is looked up in PATH.
    if (!launch.command.empty()) {
      std::vector<char*> argv;
      for (const std::string& a : launch.command) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(TOLVARIN_BINARY_PATH)};
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Set last, so the preparation above does not run under it.
    if (launch.limits.max_address_space > 0) {
      rlimit limit{rlim_t(launch.limits.max_address_space), rlim_t(launch.limits.max_address_space)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    fexecve(program, argv.data(), environ);
    // Reached only when the exec failed. _exit skips the exit handlers and buffered output copied
    // from the test.
    _exit(127);
  }
  ::close(program);
  ::close(null);
  return pid;
}

int wait_program(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed by a signal gives 128 plus its number, so SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramRun run_built(const std::string& dir, const std::vector<std::string>& args, const Limits& limits,
                     const std::vector<std::string>& env) {
  Launch launch;
  launch.dir = dir;
  launch.args = args;
  launch.limits = limits;
  launch.env = env;
  // Memory files never fill up and block the writer as a pipe would, so the output can be read
  // after the program has ended.
  launch.stdout_fd = memory_file("");
  launch.stderr_fd = memory_file("");
  ProgramRun ran;
  ran.status = wait_program(start_program(launch));
  ran.out = read_all(launch.stdout_fd);
  ran.err = read_all(launch.stderr_fd);
  ::close(launch.stdout_fd);
  ::close(launch.stderr_fd);
  return ran;
}

namespace {

// Whether the user nobody may run `path` (or, a folder, look up names in
// it), asked by a child that is nobody.
bool nobody_may_run(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    _exit(access(path.c_str(), X_OK) == 0 ? 0 : 1);
  }
  // A failed fork counts as no. So does asking without root, since the child then cannot become
  // nobody.
  return pid > 0 && wait_program(pid) == 0;
}

// A copy of the built program in a folder of its own, removed at the end.
class ProgramCopy {
 public:
  ProgramCopy() {
    namespace fs = std::filesystem;
    std::string pattern = scratch_root() + "/tolvarin-program-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    // Kept even if a later step fails, so the destructor still removes the folder; an empty
    // `path_` is the sign of failure.
    dir_ = pattern;
    std::error_code error;
    fs::copy_file(TOLVARIN_BINARY_PATH, dir_ + "/tolvarin", error);
    // mkdtemp makes the folder for its owner only, so it has to be opened to others.
    if (error || ::chmod(dir_.c_str(), 0755) != 0 || ::chmod((dir_ + "/tolvarin").c_str(), 0755) != 0) return;
    path_ = dir_ + "/tolvarin";
  }
  ~ProgramCopy() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace

const std::string& scratch_root() {
  static const std::string root = [] {
    std::string temporary = std::filesystem::temp_directory_path().string();
    // /tmp is taken only when root finds the usual folder closed to nobody and /tmp open. The
    // answer is worked out once and kept.
    if (geteuid() != 0 || nobody_may_run(temporary) || !nobody_may_run("/tmp")) return temporary;
    return std::string("/tmp");
  }();
  return root;
}

std::string program_for_nobody(std::string& why) {
  if (geteuid() != 0) return TOLVARIN_BINARY_PATH;
  // Made on the first call as root, shared by later calls and removed at normal exit.
  static const ProgramCopy copy;
  if (copy.path().empty()) {
    why = "the program could not be copied to the temporary folder";
    return "";
  }
  if (!nobody_may_run(copy.path())) {
    why = "the user nobody may not run " + copy.path() + " (the temporary folder is closed to others)";
    return "";
  }
  return copy.path();
}

int run_program_limited(const std::string& dir, const std::vector<std::string>& args, std::string_view input,
                        const Limits& limits, std::string& out) {
  int in_fd = memory_file(input);
  int out_fd = memory_file("");
  Launch launch;
  launch.dir = dir;
  launch.args = args;
  launch.stdin_fd = in_fd;
  launch.stdout_fd = out_fd;
  launch.limits = limits;
  int status = wait_program(start_program(launch));
  out = read_all(out_fd);
  ::close(in_fd);
  ::close(out_fd);
  return status;
}

// The lock is taken in a child because F_SETLK locks belong to a process and would not conflict
// within the test's own. The caller has to reap the returned child.
pid_t hold_lock(const std::string& path, LockStyle style, int hold_ms) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_RDWR);
    // Zeroed, so the length 0 covers the file to its end however far it grows, and l_pid is 0 as
    // F_OFD_SETLK requires.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, style == LockStyle::kOpenFile ? F_OFD_SETLK : F_SETLK, &whole) != 0) _exit(1);
    if (::write(ready[1], "x", 1) != 1) _exit(1);
    // A negative time holds the lock until a signal ends the child.
    if (hold_ms < 0) pause();
    usleep(useconds_t(hold_ms) * 1000);
    _exit(0);
  }
  ::close(ready[1]);
  char byte;
  // A holder that never took the lock is no holder.
  if (::read(ready[0], &byte, 1) != 1) pid = -1;
  ::close(ready[0]);
  return pid;
}

}  // namespace testing_support
