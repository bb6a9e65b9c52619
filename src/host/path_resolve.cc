#include "host/path_resolve.h"

#include <errno.h>

#include <algorithm>

#include "host/cp437.h"
#include "host/errno_map.h"
#include "host/run_error.h"
#include "host/utf8.h"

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

// Keys under which an entry is found in any case: its bytes with the ASCII
// letters folded, and, for a UTF-8 name, its characters folded.
std::string ascii_key(std::string_view name) {
  std::string key = "a";
  for (char c : name) key += upper_ascii(c);
  return key;
}

// The folded characters of a UTF-8 host name as a key; empty when the name
// is no UTF-8.
std::string utf8_key(std::string_view name) {
  std::string key = "u";
  for (size_t i = 0; i < name.size();) {
    char32_t c = 0;
    size_t length = utf8_decode(name, i, c);
    if (length == 0) return "";
    utf8_append(key, fold_case(c));
    i += length;
  }
  return key;
}

// A record's component under the key of the characters its code page 437
// bytes stand for.
std::string cp437_key(std::string_view part) {
  std::string key = "u";
  for (unsigned char c : part) utf8_append(key, fold_case(c < 0x80 ? char32_t(c) : cp437_to_unicode(c)));
  return key;
}

bool has_high_bytes(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

}  // namespace

std::string utf8_name(std::string_view part) {
  std::string name;
  for (unsigned char c : part) name += c < 0x80 ? std::string(1, char(c)) : std::string(cp437_glyph_utf8(c));
  return name;
}

Listing::Listing(const std::vector<std::string>& names) {
  for (const std::string& name : names) add(name);
}

void Listing::add(const std::string& name) {
  exact_.insert(name);
  for (std::string key : {ascii_key(name), utf8_key(name)}) {
    if (key.empty()) continue;
    auto [at, added] = folded_.emplace(std::move(key), name);
    // Among entries that differ only in case the smallest is taken, so the
    // choice does not depend on the order the folder lists them in.
    if (!added && name < at->second) at->second = name;
  }
}

std::string Listing::match(const std::string& part) const {
  if (exact_.count(part)) return part;
  std::string found;
  for (const std::string& key : {ascii_key(part), cp437_key(part)}) {
    auto at = folded_.find(key);
    if (at != folded_.end() && (found.empty() || at->second < found)) found = at->second;
  }
  return found;
}

int Folders::info(FileSystem& fs, const std::string& path, const FileInfo** found) {
  auto known = by_path_.find(path);
  if (known == by_path_.end()) {
    Known k;
    k.error = fs.stat_path(path, k.info);
    known = by_path_.emplace(path, k).first;
  }
  if (known->second.error < 0) return known->second.error;
  *found = &known->second.info;
  return 0;
}

int Folders::listing(FileSystem& fs, const std::string& path, const Listing** names) {
  const FileInfo* folder = nullptr;
  if (int rc = info(fs, path, &folder); rc != 0 || !folder) return rc < 0 ? rc : -EIO;
  Key key{folder->device, folder->inode};
  auto kept = listings_.find(key);
  if (kept == listings_.end()) {
    std::vector<std::string> entries;
    if (int rc = fs.list_dir(path, entries); rc < 0) return rc;
    kept = listings_.emplace(key, Listing(entries)).first;
  }
  *names = &kept->second;
  return 0;
}

const Listing* Folders::kept_listing(const std::string& path) const {
  auto known = by_path_.find(path);
  if (known == by_path_.end() || known->second.error < 0) return nullptr;
  auto kept = listings_.find({known->second.info.device, known->second.info.inode});
  return kept == listings_.end() ? nullptr : &kept->second;
}

void Folders::note_created(const std::string& dir, const std::string& name) {
  auto known = by_path_.find(dir);
  if (known == by_path_.end() || known->second.error < 0) return;
  auto listing = listings_.find({known->second.info.device, known->second.info.inode});
  if (listing != listings_.end()) listing->second.add(name);
}

std::string literal_host_path(const DosPath& dos) {
  std::string path = dos.root;
  for (const std::string& part : dos.parts) path = join(path, part);
  return path;
}

std::string lower_case_host_path(const DosPath& dos) {
  std::string path = dos.root;
  for (const std::string& part : dos.parts) {
    std::string lower = part;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    path = join(path, lower);
  }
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
      const Listing* names = nullptr;
      if (int rc = folders.listing(fs, listed, &names); rc < 0) {
        result.error = run_error_for(-rc, FileOp::kListDir);
        result.trouble = {listed, -rc};
        return result;
      }
      entry = names->match(part);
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

const char* device_host_path(Device device) { return device == Device::kCon ? "/dev/tty" : "/dev/null"; }

}  // namespace host
