// How POSIX spells the host paths that DOS names stand for.
#include "dos/drives.h"
#include "dos/path_resolve.h"

namespace dos {

const DriveMap& DriveMap::standard() {
  static const DriveMap map = [] {
    DriveMap m;
    m.roots['C' - 'A'].assign(1, '/');
    return m;
  }();
  return map;
}

bool is_absolute_folder(std::string_view folder) { return !folder.empty() && folder[0] == '/'; }

// Turns `/srv//` into `/srv` but leaves `/` whole: cut to nothing, it would read as a drive that
// does not exist.
void trim_folder(std::string& folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
}

// An empty folder gives `/name`, a path from the root, so path_in handles the current folder
// before it calls this.
std::string joined_host_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

const char* device_host_path(Device device) { return device == Device::kCon ? "/dev/tty" : "/dev/null"; }

}  // namespace dos
