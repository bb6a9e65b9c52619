#include "host/path_resolve.h"

#include <errno.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "host/cp437.h"
#include "host/errno_map.h"
#include "host/run_error.h"
#include "host/utf8.h"

namespace host {
namespace {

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

std::string path_in(const Folder& folder, const std::string& name) {
  if (folder.path.empty()) return name;
  if (folder.path == "/") return "/" + name;
  return folder.path + "/" + name;
}

Folders::~Folders() {
  for (const auto& folder : owned_)
    if (folder->owned && fs_) fs_->close(folder->fd);
}

int Folders::info(FileSystem& fs, Folder& folder, const FileInfo** found) {
  if (folder.stat_error == 1)
    folder.stat_error =
        folder.fd == kCurrentFolder ? fs.stat_at(kCurrentFolder, ".", folder.info) : fs.stat_fd(folder.fd, folder.info);
  if (folder.stat_error < 0) return folder.stat_error;
  *found = &folder.info;
  return 0;
}

// A listing belongs to the folder itself, not to how a path spelled it, so
// a file created through one spelling is found through every other.
int Folders::listing(FileSystem& fs, Folder& folder, const Listing** names) {
  if (!folder.listing) {
    const FileInfo* info = nullptr;
    if (int rc = this->info(fs, folder, &info); rc < 0) return rc;
    std::shared_ptr<Listing>& kept = listings_[{info->device, info->inode}];
    if (!kept) {
      std::vector<std::string> entries;
      if (int rc = fs.list_folder(folder.fd, entries); rc < 0) return rc;
      kept = std::make_shared<Listing>(entries);
    }
    folder.listing = kept;
  }
  *names = folder.listing.get();
  return 0;
}

void Folders::note_created(Folder& folder, const std::string& name) {
  if (folder.listing) folder.listing->add(name);
}

Folder* Folders::find(const std::string& key) {
  auto kept = by_key_.find(key);
  return kept == by_key_.end() ? nullptr : kept->second;
}

Folder& Folders::add(const std::string& key, Folder folder) {
  owned_.push_back(std::make_unique<Folder>(std::move(folder)));
  by_key_[key] = owned_.back().get();
  return *owned_.back();
}

void Folders::alias(const std::string& key, Folder& folder) { by_key_[key] = &folder; }

void Folders::start_walk(FileSystem& fs) {
  fs_ = &fs;
  // A table of many folders would hold a descriptor for each: past this
  // many, what was kept goes and the walks start afresh.
  constexpr size_t kMostKept = 256;
  if (owned_.size() < kMostKept) return;
  for (const auto& folder : owned_)
    if (folder->owned) fs.close(folder->fd);
  owned_.clear();
  by_key_.clear();
  listings_.clear();
}

std::vector<std::string> name_guesses(const std::string& part, const Folders& folders) {
  std::string lower = part;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (lower == part) return {part};
  if (folders.lower_case_first) return {lower, part};
  return {part, lower};
}

std::string others_may_write(FileSystem& fs, const FileInfo& folder) {
  if (folder.permissions & S_ISVTX) return "";
  if (folder.permissions & S_IWOTH) return "anyone may write it";
  if ((folder.permissions & S_IWGRP) && !fs.group_is_users_own({folder.owner, folder.group}))
    return "group " + std::to_string(folder.group) + " may write it";
  return "";
}

namespace {

constexpr int kMostLinks = 32;

// A guess other than the name as written found the entry: the tree's names
// are in another case, tried first from now on.
void note_guess(Folders& folders, const std::string& part, const std::string& found) {
  if (found != part) folders.lower_case_first = true;
}

// Retries a look-up the identity the run acts as for a folder's owner may
// not make, as the run's own.
template <typename Act>
int as_far_as_allowed(FileSystem& fs, Act act) {
  int rc = act();
  if (rc == -EACCES && fs.privileged() && fs.act_as(fs.own_identity()) == 0) rc = act();
  return rc;
}

int refuse(Place& place, const std::string& path, std::string why) {
  place.trouble = {path, 0, std::move(why)};
  place.error = kPathFileAccessError;
  return place.error;
}

int fail_with(Place& place, const std::string& path, int rc, FileOp op) {
  place.trouble = {path, -rc, ""};
  place.error = run_error_for(-rc, op);
  return place.error;
}

Folder* open_child(FileSystem& fs, Folders& folders, Folder& parent, const std::string& name, Place& place, int& links);

// Takes the entry `place` names in its folder as it stands.
int stat_entry(FileSystem& fs, Place& place) {
  int rc = as_far_as_allowed(fs, [&] { return fs.stat_at(place.folder->fd, place.name, place.info); });
  place.exists = rc == 0;
  place.path = path_in(*place.folder, place.name);
  return rc == -ENOENT ? 0 : rc;
}

// The folder `..` of `folder` reaches on the host.
Folder* open_parent(FileSystem& fs, Folders& folders, Folder& folder, Place& place) {
  const std::string key = "\n" + path_in(folder, "..");
  if (Folder* kept = folders.find(key)) return kept;
  int fd = as_far_as_allowed(fs, [&] { return fs.open_at(folder.fd, "..", O_PATH | O_DIRECTORY, 0); });
  if (fd < 0) {
    fail_with(place, path_in(folder, ".."), fd, FileOp::kListDir);
    return nullptr;
  }
  Folder parent;
  parent.fd = fd;
  parent.owned = true;
  parent.path = path_in(folder, "..");
  return &folders.add(key, std::move(parent));
}

// Follows the link in `place` once; `links` counts the links of one path.
int follow_once(FileSystem& fs, Folders& folders, Place& place, int& links) {
  Folder& holder = *place.folder;
  const FileInfo link = place.info;
  const std::string link_path = path_in(holder, place.name);
  const FileInfo* folder = nullptr;
  bool checked = fs.privileged();
  if (checked) {
    if (int rc = folders.info(fs, holder, &folder); rc < 0) return fail_with(place, holder.path, rc, FileOp::kListDir);
    if (std::string why = others_may_write(fs, *folder); !why.empty())
      return refuse(place, link_path, "a link in a folder others may write (" + why + "); not followed");
    if (folder->owner != 0 && link.owner != folder->owner)
      return refuse(place, link_path, "a link another user made in this folder; not followed");
  }
  if (++links > kMostLinks) return fail_with(place, link_path, -ELOOP, FileOp::kOpen);
  std::string target;
  if (int rc = fs.read_link_at(holder.fd, place.name, target); rc < 0)
    return fail_with(place, link_path, rc, FileOp::kOpen);

  Folder* at = &holder;
  if (!target.empty() && target[0] == '/') {
    at = folders.find("\n/");
    if (!at) {
      int fd = fs.open("/", O_PATH | O_DIRECTORY, 0);
      if (fd < 0) return fail_with(place, "/", fd, FileOp::kListDir);
      Folder root;
      root.fd = fd;
      root.owned = true;
      root.path = "/";
      at = &folders.add("\n/", std::move(root));
    }
  }
  std::vector<std::string> parts;
  for (size_t start = 0; start <= target.size();) {
    size_t end = std::min(target.find('/', start), target.size());
    std::string part = target.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  // A link to a folder stands for the folder's own entry ".".
  std::string last = ".";
  if (!parts.empty() && parts.back() != "..") {
    last = parts.back();
    parts.pop_back();
  }
  for (const std::string& part : parts) {
    at = part == ".." ? open_parent(fs, folders, *at, place) : open_child(fs, folders, *at, part, place, links);
    if (!at) return place.error;
  }
  place.folder = at;
  place.name = last;
  if (int rc = stat_entry(fs, place); rc < 0) return fail_with(place, place.path, rc, FileOp::kOpen);
  if (checked && folder->owner != 0) {
    // From a user's folder, a link of theirs leads only to what is theirs.
    unsigned reached = place.exists ? place.info.owner : 0;
    if (!place.exists) {
      const FileInfo* target_folder = nullptr;
      if (int rc = folders.info(fs, *at, &target_folder); rc < 0) return fail_with(place, at->path, rc, FileOp::kOpen);
      reached = target_folder->owner;
    }
    if (reached != link.owner)
      return refuse(place, link_path, "a link to " + place.path + ", which belongs to another user; not followed");
  }
  return 0;
}

// Opens the folder `name` of `parent`, following a link as the rules allow.
Folder* open_child(FileSystem& fs, Folders& folders, Folder& parent, const std::string& name, Place& place,
                   int& links) {
  const std::string key = "\n" + path_in(parent, name);
  if (Folder* kept = folders.find(key)) return kept;
  int fd = as_far_as_allowed(fs, [&] { return fs.open_at(parent.fd, name, O_PATH | O_DIRECTORY, 0); });
  if (fd >= 0) {
    Folder child;
    child.fd = fd;
    child.owned = true;
    child.path = path_in(parent, name);
    return &folders.add(key, std::move(child));
  }
  if (fd == -ENOTDIR || fd == -ELOOP) {
    Place link;
    link.folder = &parent;
    link.name = name;
    if (int rc = stat_entry(fs, link); rc < 0 || !link.exists) {
      fail_with(place, path_in(parent, name), rc < 0 ? rc : -ENOENT, FileOp::kOpen);
      return nullptr;
    }
    // Someone swapped the entry between the two calls: asked again.
    if (link.info.kind == FileKind::kDirectory && ++links <= kMostLinks)
      return open_child(fs, folders, parent, name, place, links);
    if (link.info.kind != FileKind::kLink) {
      fail_with(place, path_in(parent, name), -ENOTDIR, FileOp::kOpen);
      return nullptr;
    }
    int followed = follow_once(fs, folders, link, links);
    if (followed != 0 && link.trouble.error == EINVAL && links <= kMostLinks)
      return open_child(fs, folders, parent, name, place, links);
    if (followed != 0) {
      place.error = link.error;
      place.trouble = link.trouble;
      return nullptr;
    }
    if (!link.exists) {
      fail_with(place, link.path, -ENOENT, FileOp::kOpen);
      return nullptr;
    }
    Folder* reached = link.name == "." ? link.folder : open_child(fs, folders, *link.folder, link.name, link, links);
    if (!reached) {
      place.error = link.error;
      place.trouble = link.trouble;
      return nullptr;
    }
    folders.alias(key, *reached);
    return reached;
  }
  fail_with(place, path_in(parent, name), fd, FileOp::kOpen);
  return nullptr;
}

// The folder a record's component names in `parent`, in any case.
Folder* enter(FileSystem& fs, Folders& folders, Folder& parent, const std::string& part, Place& place) {
  int links = 0;
  const std::string spelled = "\t" + path_in(parent, part);
  if (Folder* kept = folders.find(spelled)) return kept;
  std::vector<std::string> names;
  if (parent.listing) {
    std::string entry = parent.listing->match(part);
    if (!entry.empty()) names.push_back(entry);
  } else {
    names = name_guesses(part, folders);
  }
  for (const std::string& name : names) {
    Place tried;
    Folder* child = open_child(fs, folders, parent, name, tried, links);
    if (child) {
      note_guess(folders, part, name);
      folders.alias(spelled, *child);
      return child;
    }
    if (tried.trouble.error != ENOENT) {
      place.error = tried.error;
      place.trouble = tried.trouble;
      return nullptr;
    }
  }
  if (!parent.listing) {
    const Listing* listing = nullptr;
    if (int rc = as_far_as_allowed(fs, [&] { return folders.listing(fs, parent, &listing); }); rc < 0) {
      fail_with(place, parent.path.empty() ? "." : parent.path, rc, FileOp::kListDir);
      return nullptr;
    }
    std::string entry = listing->match(part);
    if (!entry.empty() && std::find(names.begin(), names.end(), entry) == names.end())
      return enter(fs, folders, parent, part, place);
  }
  place.error = kPathNotFound;
  place.trouble = {path_in(parent, utf8_name(part)), ENOENT, ""};
  return nullptr;
}

}  // namespace

int follow_link(FileSystem& fs, Folders& folders, Place& place) {
  int links = 0;
  while (place.exists && place.info.kind == FileKind::kLink) {
    if (int error = follow_once(fs, folders, place, links)) return error;
  }
  return 0;
}

Place walk_to_folder(FileSystem& fs, const DosPath& dos, Folders& folders) {
  folders.start_walk(fs);
  Place place;
  const bool on_drive = !dos.root.empty();
  const std::string base_key = on_drive ? "\r" + dos.root : "\r.";
  Folder* base = folders.find(base_key);
  if (!base) {
    Folder start;
    if (on_drive) {
      // The drive's folder is the operator's word, as the drive map gives it.
      start.fd = fs.open(dos.root, O_PATH | O_DIRECTORY, 0);
      if (start.fd < 0) {
        fail_with(place, dos.root, start.fd, FileOp::kListDir);
        return place;
      }
      start.owned = true;
      start.path = dos.root;
    }
    base = &folders.add(base_key, std::move(start));
  }
  std::vector<Folder*> walked{base};
  for (size_t i = 0; i + 1 < dos.parts.size(); ++i) {
    const std::string& part = dos.parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (walked.size() > 1) {
        walked.pop_back();
      } else if (!on_drive) {
        // Above the current folder, as the host has it.
        Folder* parent = open_parent(fs, folders, *walked.back(), place);
        if (!parent) return place;
        walked.back() = parent;
      }
      continue;
    }
    Folder* child = enter(fs, folders, *walked.back(), part, place);
    if (!child) return place;
    walked.push_back(child);
  }
  place.folder = walked.back();
  place.name = dos.parts.back();
  return place;
}

void find_entry(FileSystem& fs, const DosPath& dos, Folders& folders, Place& place) {
  const std::string& part = dos.parts.back();
  Folder& folder = *place.folder;
  std::vector<std::string> names;
  if (part == "." || part == "..") {
    names.push_back(part);
  } else if (folder.listing) {
    std::string entry = folder.listing->match(part);
    if (!entry.empty()) names.push_back(entry);
  } else {
    names = name_guesses(part, folders);
  }
  for (const std::string& name : names) {
    place.name = name;
    if (int rc = stat_entry(fs, place); rc < 0) {
      fail_with(place, place.path, rc, FileOp::kOpen);
      return;
    }
    if (place.exists) return;
  }
  if (!folder.listing && part != "." && part != "..") {
    const Listing* listing = nullptr;
    if (int rc = as_far_as_allowed(fs, [&] { return folders.listing(fs, folder, &listing); }); rc < 0) {
      fail_with(place, folder.path.empty() ? "." : folder.path, rc, FileOp::kListDir);
      return;
    }
    std::string entry = listing->match(part);
    if (!entry.empty()) {
      place.name = entry;
      if (int rc = stat_entry(fs, place); rc < 0) fail_with(place, place.path, rc, FileOp::kOpen);
      if (place.exists) return;
    }
  }
  // To be created under the name as written, its code page 437 letters in
  // UTF-8 as host names have them.
  place.name = has_high_bytes(part) ? utf8_name(part) : part;
  place.exists = false;
  place.path = path_in(folder, place.name);
}

std::string literal_host_path(const DosPath& dos) {
  Folder root;
  root.path = dos.root;
  std::string path;
  for (const std::string& part : dos.parts) {
    path = path_in(root, utf8_name(part));
    root.path = path;
  }
  return path;
}

Place resolve_host_path(FileSystem& fs, const DosPath& dos, Folders& folders) {
  Place place = walk_to_folder(fs, dos, folders);
  if (place.error) return place;
  find_entry(fs, dos, folders, place);
  if (place.error) return place;
  follow_link(fs, folders, place);
  return place;
}

}  // namespace host
