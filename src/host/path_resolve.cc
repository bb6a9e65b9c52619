#include "host/path_resolve.h"

#include <errno.h>

#include <algorithm>

#include "host/cp437.h"
#include "host/errno_map.h"
#include "host/run_error.h"

namespace host {
namespace {

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return dir + name;
  return dir + "/" + name;
}

// Lower case for the letters code page 437 has: ASCII, Latin-1 and Greek.
char32_t fold_case(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7) || (c >= 0x391 && c <= 0x3a9 && c != 0x3a2))
    return c + 0x20;
  if (c == 0x178) return 0xff;  // Ÿ
  return c;
}

// The characters of a UTF-8 host name, folded; false when it is no UTF-8.
bool folded_utf8(std::string_view name, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i < name.size();) {
    unsigned char lead = static_cast<unsigned char>(name[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xf0 && lead < 0xf5 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (length == 0 || lead >= 0xf5 || i + length > name.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (size_t j = 1; j < length; ++j) {
      unsigned char next = static_cast<unsigned char>(name[i + j]);
      if ((next & 0xc0) != 0x80) return false;
      c = c << 6 | (next & 0x3f);
    }
    out += fold_case(c);
    i += length;
  }
  return true;
}

// A record's component in the characters its code page 437 bytes stand for.
std::u32string folded_cp437(std::string_view part) {
  std::u32string out;
  for (unsigned char c : part) out += fold_case(c < 0x80 ? char32_t(c) : cp437_to_unicode(c));
  return out;
}

bool has_high_bytes(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

// The entry of `names` that `part` names, or empty when there is none: the
// same bytes first, then without regard to case, the name's bytes taken as
// UTF-8 where they are. Among several entries that match the smallest is
// taken, so the choice does not depend on the order the folder lists them.
std::string match_entry(const std::vector<std::string>& names, const std::string& part) {
  std::string found;
  std::u32string wanted = folded_cp437(part), name_chars;
  for (const std::string& name : names) {
    if (name == part) return name;
    bool same = equal_ignoring_case(name, part) || (folded_utf8(name, name_chars) && name_chars == wanted);
    if (same && (found.empty() || name < found)) found = name;
  }
  return found;
}

}  // namespace

std::string utf8_name(std::string_view part) {
  std::string name;
  for (unsigned char c : part) name += c < 0x80 ? std::string(1, char(c)) : std::string(cp437_glyph_utf8(c));
  return name;
}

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
  std::string path = dos.root;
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
  std::string dir = dos.root;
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
        result.trouble = {listed, -rc};
        return result;
      }
      entry = match_entry(*names, part);
      found = !entry.empty();
      if (!found && !last) {
        result.error = kPathNotFound;
        result.trouble = {join(dir, part), ENOENT};
        return result;
      }
      // To be created under the name as written, its code page 437 letters
      // in UTF-8 as host names have them.
      if (!found) entry = has_high_bytes(part) ? utf8_name(part) : part;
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
