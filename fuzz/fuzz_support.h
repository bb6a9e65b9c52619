// What the fuzz targets share: a check that stops with a message, a clock
// that always reads the same, and a scratch folder that a run's files are
// confined to, whose descriptors are counted.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/file_system.h"
#include "support/forwarding_fs.h"

namespace fuzzing {

#define FUZZ_CHECK(condition, message)                                                  \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: %s: %s\n", __FILE__, __LINE__, #condition, message); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

class FixedClock final : public host::Clock {
 public:
  host::Moment now() override { return {{1994, 3, 7}, {14, 5, 9, 0}}; }
  // Time stands still: no input waits for it, and the report does not pause.
  long long monotonic_ms() override { return 0; }
  void pause_ms(int) override {}
};

// One folder for the whole fuzzing process, emptied before every input.
class Scratch {
 public:
  Scratch();
  const std::string& path() const { return path_; }
  void reset();
  void write(const std::string& name, std::string_view bytes);
  // Every entry by name, with its bytes.
  std::map<std::string, std::string> snapshot() const;

 private:
  std::string path_;
};

// The real file system, seen from inside the scratch folder: a relative
// path of one component names a file in it, the device files stand for the
// devices (the terminal too is /dev/null here, so a run never draws), and
// any other path is a fault of the program. Every descriptor it hands out
// is kept until the run closes it, so that one left open once the run has
// ended, or closed twice, is seen.
class ScratchFileSystem final : public testing_support::ForwardingFileSystem {
 public:
  explicit ScratchFileSystem(const Scratch& scratch) : ForwardingFileSystem(real()), scratch_(scratch) {}
  ScratchFileSystem(const ScratchFileSystem&) = delete;
  ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;
  ~ScratchFileSystem() override {
    if (scratch_fd_ >= 0) real().close(scratch_fd_);
  }
  int device_opens = 0;
  // Standard input and output served in memory: the dialogue takes its
  // keys a byte at a read, and as system calls those reads and the echoes
  // would cost more than all the rest of a run. The descriptors stay real
  // for everything else asked of them.
  void serve_input(int fd, std::string_view bytes) {
    input_fd_ = fd;
    input_ = bytes;
  }
  void discard_output(int fd) { output_fd_ = fd; }

  int open(const std::string& path, host::OpenMode mode) override;
  int close(int fd) override;
  // The descriptors handed out and not closed yet, each with what it was
  // opened as.
  const std::map<int, std::string>& open_descriptors() const { return open_; }
  long long read(int fd, void* data, size_t size) override {
    if (fd != input_fd_) return real().read(fd, data, size);
    size_t n = std::min(size, input_.size());
    std::copy_n(input_.data(), n, static_cast<char*>(data));
    input_.remove_prefix(n);
    return (long long)n;
  }
  long long write(int fd, const void* data, size_t size) override {
    return fd == output_fd_ ? (long long)size : real().write(fd, data, size);
  }
  // Nothing the scratch folder holds needs to survive a crash.
  int sync(int) override { return 0; }
  // The current folder is the scratch folder; a name is one entry of it.
  int open_at(int dir, const std::string& name, host::OpenMode mode) override {
    return handed_out(real().open_at(folder(dir, name), name, mode), name);
  }
  int stat_at(int dir, const std::string& name, host::FileInfo& info) override {
    return real().stat_at(folder(dir, name), name, info);
  }
  int look_up_at(int dir, const std::string& name, host::FileInfo& info) override {
    return real().look_up_at(folder(dir, name), name, info);
  }
  int read_link_at(int dir, const std::string& name, std::string& target) override {
    return real().read_link_at(folder(dir, name), name, target);
  }
  int unlink_at(int dir, const std::string& name) override { return real().unlink_at(folder(dir, name), name); }
  int can_write_at(int dir, const std::string& name) override { return real().can_write_at(folder(dir, name), name); }
  int list_folder(int dir, std::vector<std::string>& names, host::FileInfo& folder, host::WaitLimit& time) override;
  // The current folder is the scratch folder.
  int current_path(std::string& path) override {
    path = scratch_.path();
    return 0;
  }
  int lock_folder(int dir, host::WaitLimit& limit) override {
    return handed_out(real().lock_folder(folder(dir, "."), limit), "the folder's lock");
  }
  int create_unnamed(int dir) override {
    return handed_out(real().create_unnamed(folder(dir, ".")), "an unnamed file");
  }
  int give_name(int fd, int dir, const std::string& name) override {
    return real().give_name(fd, folder(dir, name), name);
  }
  // The scratch folder is the run's own: no identity to take.
  bool privileged() override { return false; }
  int act_as(const host::Identity&) override { return 0; }
  int act_as_user(unsigned) override { return 0; }
  int drop_groups() override { return 0; }
  int become(const host::Identity&) override { return host::failure(host::Outcome::kNotPermitted); }
  bool group_is_users_own(const host::Identity&) override { return true; }

 private:
  static host::FileSystem& real() { return host::posix_file_system(); }
  // `fd` as a call that opens gave it: kept among the open ones when it is
  // a descriptor.
  int handed_out(int fd, const std::string& what);
  std::string inside(const std::string& path) const;
  // The descriptor an entry's folder is open as: the scratch folder's for
  // the current one.
  int folder(int dir, const std::string& name);
  const Scratch& scratch_;
  int scratch_fd_ = -1;
  int input_fd_ = -1;
  std::string_view input_;
  int output_fd_ = -1;
  std::map<int, std::string> open_;
};

// Stops when a descriptor the run opened is still open: at the end of a
// run, whose end closes every file and whose unwinding takes every folder
// kept for it.
void check_all_closed(const ScratchFileSystem& fs);

// `input` cut at every `separator`.
std::vector<std::string> split(std::string_view input, std::string_view separator);

}  // namespace fuzzing
