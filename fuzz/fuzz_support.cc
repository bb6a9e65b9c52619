/*
 * Confines a fuzz run's files to one temporary folder and keeps account of the descriptors the run
 * opens. Scratch makes the folder, empties it, fills it and reads it back as a map of names to
 * bytes. ScratchFileSystem resolves names against that folder, and its opens pass through
 * handed_out, which enters each descriptor in open_. Its close takes the entry out again, so
 * whatever check_all_closed finds after a run was left open.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace fuzzing {

Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvarin-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "no scratch folder");
  path_ = pattern;
  // The folder goes when the process ends normally; a crash leaves it for
  // a look.
  static std::string remove_at_exit;
  // The exit handler captures nothing, so the path reaches it through a static, which is built
  // before the handler is registered and so outlives it.
  remove_at_exit = path_;
  std::atexit([] {
    if (DIR* dir = opendir(remove_at_exit.c_str())) {
      while (dirent* e = readdir(dir))
        if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
          ::unlink((remove_at_exit + "/" + e->d_name).c_str());
      closedir(dir);
    }
    ::rmdir(remove_at_exit.c_str());
  });
}

void Scratch::reset() {
  // The snapshot is complete before the first unlink, so no folder is changed while it is being
  // read.
  for (const auto& entry : snapshot()) FUZZ_CHECK(::unlink((path_ + "/" + entry.first).c_str()) == 0, "unlink");
}

void Scratch::write(const std::string& name, std::string_view bytes) {
  int fd = ::open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0, "cannot create a scratch file");
  FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()), "short scratch write");
  ::close(fd);
}

std::map<std::string, std::string> Scratch::snapshot() const {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(path_.c_str());
  FUZZ_CHECK(dir != nullptr, "scratch folder gone");
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    int fd = ::open((path_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "a scratch entry cannot be read");
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
    // A subfolder opens read-only without error, but reading it gives -1 and stops the run here.
    FUZZ_CHECK(n == 0, "a scratch entry is no file");
    ::close(fd);
    files[name] = bytes;
  }
  closedir(dir);
  return files;
}

std::string ScratchFileSystem::inside(const std::string& path) const {
  // "A.LOG" becomes an entry of the scratch folder; "X/A.LOG" and an empty path abort.
  FUZZ_CHECK(!path.empty() && path.find('/') == std::string::npos, "a path outside the scratch folder");
  return scratch_.path() + "/" + path;
}

int ScratchFileSystem::open(const std::string& path, host::OpenMode mode) {
  if (path == "/dev/null" || path == "/dev/tty") {
    ++device_opens;
    return handed_out(real().open("/dev/null", mode), path);
  }
  return handed_out(real().open(inside(path), mode), path);
}

int ScratchFileSystem::handed_out(int fd, const std::string& what) {
  // A negative result is passed on unrecorded, so the caller still sees the failed open.
  if (fd >= 0)
    FUZZ_CHECK(open_.emplace(fd, what).second, "a descriptor closed behind the file system's back handed out again");
  return fd;
}

int ScratchFileSystem::close(int fd) {
  // Checked before the real close, so a second close never reaches a number that may since have
  // been reused.
  FUZZ_CHECK(open_.erase(fd) == 1, "a descriptor closed that the run did not have open");
  return real().close(fd);
}

void check_all_closed(const ScratchFileSystem& fs) {
  if (fs.open_descriptors().empty()) return;
  for (const auto& [fd, what] : fs.open_descriptors())
    std::fprintf(stderr, "descriptor %d (%s) still open\n", fd, what.c_str());
  FUZZ_CHECK(fs.open_descriptors().empty(), "a descriptor the run opened is still open after its end");
}

int ScratchFileSystem::folder(int dir, const std::string& name) {
  FUZZ_CHECK(name.find('/') == std::string::npos, "a path outside the scratch folder");
  if (dir != host::kCurrentFolder) return dir;
  // Opened at first need and straight through real(), so it stays out of open_ and is not reported
  // as left open.
  if (scratch_fd_ < 0) scratch_fd_ = real().open(scratch_.path(), {host::Use::kFolder});
  FUZZ_CHECK(scratch_fd_ >= 0, "scratch folder gone");
  return scratch_fd_;
}

int ScratchFileSystem::list_folder(int dir, std::vector<std::string>& names, host::FileInfo& folder,
                                   host::WaitLimit& time) {
  // A new log is named through a descriptor of its folder: that must be
  // the scratch folder too.
  int fd = this->folder(dir, ".");
  // Two descriptors of one folder have different numbers, so device and inode are compared
  // instead.
  if (dir != host::kCurrentFolder) {
    host::FileInfo listed;
    host::FileInfo scratch;
    FUZZ_CHECK(real().stat_fd(fd, listed) == 0 &&
                   real().stat_fd(this->folder(host::kCurrentFolder, "."), scratch) == 0 &&
                   listed.device == scratch.device && listed.inode == scratch.inode,
               "a folder other than the scratch folder listed");
  }
  return real().list_folder(fd, names, folder, time);
}

// Empty parts are kept: "a,,b" cut at "," gives "a", "" and "b", and empty input gives one empty
// part. The separator must not be empty, or the loop would never advance.
std::vector<std::string> split(std::string_view input, std::string_view separator) {
  std::vector<std::string> parts;
  for (;;) {
    size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  parts.emplace_back(input);
  return parts;
}

}  // namespace fuzzing
