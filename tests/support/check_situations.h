// The situations in which `--check` must predict the stamp run and that
// need neither root nor a file system feature, as data each host's test
// lays out in a scratch folder of its own: the Linux test with its own
// rows besides, and the Windows test with tolvarin.exe under Wine. Each is
// run both ways on the same tree: the status and the failing record agree.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace testing_support {

// Where a situation's prediction is checked.
enum class Hosts {
  kEvery,
  kPosix,  // `not_on_windows` says why not on Windows
};

struct FileBytes {
  const char* name;
  std::string bytes;
};

struct CheckSituation {
  const char* name;
  std::string record;                 // the second record, after one that is stamped
  std::vector<FileBytes> files = {};  // made beside the setup file first
  std::vector<const char*> folders = {};
  const char* held = nullptr;   // a file another process holds, as a log in use
  std::string check_says = "";  // words the dry run's line must hold
  long long max_file_size = 0;  // the runs' file size limit; 0: none set
  Hosts hosts = Hosts::kEvery;
  const char* not_on_windows = "";
};

// Drive C: is the folder c beside the setup file in every situation.
inline const std::vector<CheckSituation>& check_situations() {
  static const std::vector<CheckSituation> situations = {
      {"a log to append to", "OLD.LOG", {{"OLD.LOG", "x\r\n"}}},
      {"an end-of-file mark", "MARK.LOG", {{"MARK.LOG", "x\x1a"}}},
      {"a new log", "NEW.LOG"},
      // Windows matches names without regard to case by itself.
      {"a log in lower case", "LOWER.LOG", {{"lower.log", "x"}}},
      {"a missing folder", "NOWHERE\\X.LOG"},
      {"a missing folder with code page 437 letters",
       "\xc4\xb3"
       "BOX\\X.LOG"},
      {"a path through a file", "OLD.LOG\\X.LOG", {{"OLD.LOG", "x"}}},
      {"a drive not mapped",
       "D:\\X.LOG",
       {},
       {},
       nullptr,
       "",
       0,
       Hosts::kPosix,
       "every letter the map lacks is the host's own drive there, which may exist and would take the log outside the "
       "scratch folder; a letter with no drive behind it is tested on its own"},
      {"a wildcard", "A*B.LOG"},
      {"a record of spaces", ""},
      {"NUL", "NUL"},
      // Neither test gives the program a terminal or a console.
      {"CON with no terminal", "CON"},
      {"a folder where the log should be", "DIR.LOG", {}, {"DIR.LOG"}},
      {"the setup file itself", "TOLVARIN.SET"},
      // A POSIX lock on Linux; on Windows an open that lets nobody else
      // write, which the run waits for in the same way.
      {"a log held by another process",
       "HELD.LOG",
       {{"HELD.LOG", "x"}},
       {},
       "HELD.LOG",
       "held now; the run waits up to 5 s for it"},
      {".. above the drive's folder", "C:\\..\\UP.LOG"},
      {"a log the file size limit has no room in",
       "BIG.LOG",
       {{"BIG.LOG", std::string(3000, 'x')}},
       {},
       nullptr,
       "past the run's file size limit",
       3072,
       Hosts::kPosix,
       "a Windows process has no file size limit"},
  };
  return situations;
}

// The node of the first line of `--check` that names a run error; 0: none.
inline int first_failing_line(const std::string& out) {
  std::smatch m;
  static const std::regex kLine("(^|\n)([0-9]+)\t[^\n]*\trun error ");
  return std::regex_search(out, m, kLine) ? std::stoi(m[2]) : 0;
}

// The node the stamp run's line on standard error names; 0: none.
inline int failing_node(const std::string& err) {
  std::smatch m;
  static const std::regex kLine("tolvarin: node ([0-9]+): ");
  return std::regex_search(err, m, kLine) ? std::stoi(m[1]) : 0;
}

}  // namespace testing_support
