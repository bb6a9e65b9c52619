#include "host/path_resolve.h"

#include <algorithm>

#include "host/errno_map.h"
#include "host/run_error.h"

namespace host {
namespace {

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return dir + name;
  return dir + "/" + name;
}

// The entry of `names` that `part` names, or empty when there is none. Among
// several entries that differ only in case the smallest is taken, so the
// choice does not depend on the order the directory lists them in.
std::string match_entry(const std::vector<std::string>& names, const std::string& part) {
  std::string found;
  for (const std::string& name : names) {
    if (name == part) return name;
    if (equal_ignoring_case(name, part) && (found.empty() || name < found)) found = name;
  }
  return found;
}

}  // namespace

std::string literal_host_path(const DosPath& dos) {
  std::string path = dos.from_root ? "/" : "";
  for (const std::string& part : dos.parts) path = join(path, part);
  return path;
}

HostPath resolve_host_path(FileSystem& fs, const DosPath& dos) {
  HostPath result;
  std::string dir = dos.from_root ? "/" : "";
  std::vector<std::string> names;
  for (size_t i = 0; i < dos.parts.size(); ++i) {
    const std::string& part = dos.parts[i];
    bool last = i + 1 == dos.parts.size();
    std::string entry = part;
    if (part != "." && part != "..") {
      int rc = fs.list_dir(dir.empty() ? "." : dir, names);
      if (rc < 0) {
        result.error = run_error_for(-rc, FileOp::kListDir);
        return result;
      }
      entry = match_entry(names, part);
      if (entry.empty()) {
        if (!last) {
          result.error = kPathNotFound;
          return result;
        }
        result.path = join(dir, part);
        return result;
      }
    }
    dir = join(dir, entry);
  }
  result.path = dir;
  result.exists = true;
  return result;
}

const char* device_host_path(Device device) {
  return device == Device::kCon ? "/dev/tty" : "/dev/null";
}

}  // namespace host
