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

int Folders::info(FileSystem& fs, const std::string& path, const FileInfo** found) {
  auto known = by_path_.find(path);
  if (known == by_path_.end()) {
    FileInfo info;
    if (int rc = fs.stat_path(path, info); rc < 0) return rc;
    known = by_path_.emplace(path, info).first;
  }
  *found = &known->second;
  return 0;
}

int Folders::listing(FileSystem& fs, const std::string& path, const std::vector<std::string>** names) {
  const FileInfo* folder = nullptr;
  if (int rc = info(fs, path, &folder); rc < 0) return rc;
  Key key{folder->device, folder->inode};
  auto kept = listings_.find(key);
  if (kept == listings_.end()) {
    std::vector<std::string> entries;
    if (int rc = fs.list_dir(path, entries); rc < 0) return rc;
    kept = listings_.emplace(key, std::move(entries)).first;
  }
  *names = &kept->second;
  return 0;
}

void Folders::note_created(const std::string& dir, const std::string& name) {
  auto known = by_path_.find(dir);
  if (known == by_path_.end()) return;
  auto listing = listings_.find({known->second.device, known->second.inode});
  if (listing != listings_.end()) listing->second.push_back(name);
}

std::string literal_host_path(const DosPath& dos) {
  std::string path = dos.from_root ? "/" : "";
  for (const std::string& part : dos.parts) path = join(path, part);
  return path;
}

std::string folder_of(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

HostPath resolve_host_path(FileSystem& fs, const DosPath& dos, Folders& folders) {
  HostPath result;
  std::string dir = dos.from_root ? "/" : "";
  for (size_t i = 0; i < dos.parts.size(); ++i) {
    const std::string& part = dos.parts[i];
    bool last = i + 1 == dos.parts.size();
    std::string entry = part;
    bool found = true;
    if (part != "." && part != "..") {
      std::string listed = dir.empty() ? "." : dir;
      const std::vector<std::string>* names = nullptr;
      if (int rc = folders.listing(fs, listed, &names); rc < 0) {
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
  if (result.dir.empty()) result.dir = folder_of(dir);
  return result;
}

const char* device_host_path(Device device) {
  return device == Device::kCon ? "/dev/tty" : "/dev/null";
}

}  // namespace host
