// How Windows spells the host paths that DOS names stand for: a DOS path is
// a native one, so each drive letter is the host's own drive.
#include "dos/drives.h"
#include "dos/path_resolve.h"

namespace dos {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

const DriveMap& DriveMap::standard() {
  static const DriveMap map = [] {
    DriveMap m;
    for (char letter = 'A'; letter <= 'Z'; ++letter) m.roots[size_t(letter - 'A')] = std::string(1, letter) + ":\\";
    return m;
  }();
  return map;
}

// A drive's folder (D:\DOSBOX\C) or a share (\\SERVER\BBS).
bool is_absolute_folder(std::string_view folder) {
  if (folder.size() >= 3 && is_letter(folder[0]) && folder[1] == ':' && is_separator(folder[2])) return true;
  return folder.size() >= 3 && is_separator(folder[0]) && is_separator(folder[1]);
}

// A drive's own folder keeps its separator: D: alone is that drive's
// current folder.
void trim_folder(std::string& folder) {
  while (folder.size() > 3 && is_separator(folder.back())) folder.pop_back();
}

// A drive's own folder (C:\) ends with its separator already; a folder
// the drive map gives may be spelled with either.
std::string joined_host_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || !is_separator(path.back())) path += '\\';
  return path.append(name);
}

// CONOUT$ is the console of the process, even when standard output is
// redirected; NUL takes every byte.
const char* device_host_path(Device device) { return device == Device::kCon ? "CONOUT$" : "NUL"; }

}  // namespace dos
