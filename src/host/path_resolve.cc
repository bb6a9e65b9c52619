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

// The entries of `dir`: from `listings` when it holds them, else listed on
// the host (and kept in `listings`).
int list(FileSystem& fs, const std::string& dir, Listings* listings, std::vector<std::string>& scratch,
         const std::vector<std::string>** names) {
  if (listings) {
    if (auto kept = listings->find(dir); kept != listings->end()) {
      *names = &kept->second;
      return 0;
    }
  }
  if (int rc = fs.list_dir(dir, scratch); rc < 0) return rc;
  *names = listings ? &((*listings)[dir] = std::move(scratch)) : &scratch;
  return 0;
}

}  // namespace

std::string literal_host_path(const DosPath& dos) {
  std::string path = dos.from_root ? "/" : "";
  for (const std::string& part : dos.parts) path = join(path, part);
  return path;
}

HostPath resolve_host_path(FileSystem& fs, const DosPath& dos, Listings* listings) {
  HostPath result;
  std::string dir = dos.from_root ? "/" : "";
  std::vector<std::string> scratch;
  for (size_t i = 0; i < dos.parts.size(); ++i) {
    const std::string& part = dos.parts[i];
    bool last = i + 1 == dos.parts.size();
    std::string entry = part;
    bool found = true;
    if (part != "." && part != "..") {
      std::string listed = dir.empty() ? "." : dir;
      const std::vector<std::string>* names = nullptr;
      if (int rc = list(fs, listed, listings, scratch, &names); rc < 0) {
        result.error = run_error_for(-rc, FileOp::kListDir);
        return result;
      }
      entry = match_entry(*names, part);
      found = !entry.empty();
      if (!found && !last) {
        result.error = kPathNotFound;
        return result;
      }
      if (!found) entry = part;  // to be created under the name as written
      if (last) result.dir = listed;
    }
    dir = join(dir, entry);
    if (last) {
      result.name = entry;
      result.exists = found;
    }
  }
  result.path = dir;
  return result;
}

void note_created(Listings* listings, const HostPath& created) {
  if (!listings || created.dir.empty()) return;
  if (auto listing = listings->find(created.dir); listing != listings->end())
    listing->second.push_back(created.name);
}

const char* device_host_path(Device device) {
  return device == Device::kCon ? "/dev/tty" : "/dev/null";
}

}  // namespace host
