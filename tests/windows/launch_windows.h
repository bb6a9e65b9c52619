// The test kit of the Windows tests: a scratch folder and the built
// tolvarin.exe run in it with standard input from a script.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace windows_testing {

// A fresh folder of the test's own, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` may hold folders, which are made.
  void write(const std::string& name, std::string_view bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// What one run of the program gave.
struct Ran {
  int status = -1;  // -1: it did not start, or did not end in time
  std::string out;  // standard output; standard error follows it
};

// Runs tolvarin.exe in `dir` with `args`, standard input read from `input`,
// and `drives` as TOLVARIN_DRIVES (empty: unset), with no console, as a
// boot task may have none; ended after 60 seconds.
Ran run_tolvarin(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string_view input,
                 const std::string& drives = "");

// Another program holding `file` open for reading, sharing it with readers
// only, from the constructor's end for `ms` milliseconds (0: as long as this
// object lives).
class HeldFile {
 public:
  HeldFile(const std::filesystem::path& file, int ms);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return held_; }

 private:
  void* process_ = nullptr;
  bool held_ = false;
};

// The system's English message for a Windows error, as the program gives a
// reason: without its line end and closing full stop.
std::string system_words(unsigned long error);

}  // namespace windows_testing
