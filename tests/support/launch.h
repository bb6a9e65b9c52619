// Child runs of the built program under host conditions a test sets up:
// dropped privileges, limits, closed or redirected standard descriptors,
// and a gate that holds several children until they are let go at once.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline constexpr unsigned kNobody = 65534;

// Host conditions for a child run of the built program.
struct Limits {
  bool unprivileged = false;    // run as nobody (65534) when started as root
  int max_files = 0;            // RLIMIT_NOFILE for the run; 0: unchanged
  long long max_file_size = 0;  // RLIMIT_FSIZE; 0: unchanged
  // RLIMIT_AS, set just before the program starts; 0: unchanged. Too small a
  // limit lets no program start at all (status 127).
  long long max_address_space = 0;
};

struct Launch {
  std::string dir;
  std::vector<std::string> args;
  int stdin_fd = -1;        // -1: /dev/null
  int stdout_fd = -1;       // -1: /dev/null
  std::vector<int> closed;  // standard descriptors closed at the start
  Limits limits;
  int stderr_fd = -1;              // -1: the test's own
  std::vector<std::string> env;    // NAME=value added to the environment
  std::vector<std::string> unset;  // names left out of it
  // Another program to run in the same way, with its arguments, instead of
  // the built one: a tool that runs the built one (strace, valgrind) or one
  // a test drives it with (tmux). A name without a slash is looked up in PATH.
  std::vector<std::string> command;
};

// Children started with a gate wait at it, already in their own folder and
// with their descriptors set, until `release` lets them all go at once.
class Gate {
 public:
  Gate();
  ~Gate();
  void release();
  // In a child: waits until the gate is released.
  void pass() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

pid_t start_program(const Launch& launch, const Gate* gate = nullptr);
// The exit status of a started child, or 128 + the signal that ended it.
int wait_program(pid_t pid);

// The built program where the user nobody may run it, for a tool that runs
// it by its path as nobody: a copy, mode 0755, in a temporary folder of its
// own (made once, removed at the end), because the build folder may lie
// where only root may enter (a clone in /root). Unless the test runs as
// root, the built program itself. Empty when nobody may not run the copy
// either (a temporary folder closed to others); `why` then says so.
std::string program_for_nobody(std::string& why);

// Where scratch folders are made: the temporary folder, unless the suite
// runs as root and the user nobody cannot reach it (a TMPDIR closed to
// others, as libpam-tmpdir sets one for every login); then /tmp, so that
// the folders a test hands to that user can be reached by them.
const std::string& scratch_root();

// How a holder locks: by open file description (as the program does) or by
// process (as older tools do).
enum class LockStyle { kOpenFile, kProcess };

// A child that takes a lock on all of `path` and keeps it for `hold_ms`
// (-1: until killed); returns once the lock is held, or -1 when it could
// not be taken.
pid_t hold_lock(const std::string& path, LockStyle style, int hold_ms);

// A finished run of the built program: its status and all it wrote.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built program in `dir` with `args` under `limits`, standard
// input empty, and keeps what it writes to standard output and error.
ProgramRun run_built(const std::string& dir, const std::vector<std::string>& args, const Limits& limits = {},
                     const std::vector<std::string>& env = {});

// As `run_program`, under `limits`. Returns the exit status.
int run_program_limited(const std::string& dir, const std::vector<std::string>& args, std::string_view input,
                        const Limits& limits, std::string& out);

}  // namespace testing_support
