#include "dos/path_resolve.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "host/errno_map.h"
#include "host/run_error.h"

namespace dos {

using host::FileInfo;
using host::FileKind;
using host::FileOp;
using host::FileSystem;
using host::kCurrentFolder;
using host::kPathFileAccessError;
using host::kPathNotFound;
using host::run_error_for;

Names name_guesses(const std::string& part, const Folders& folders) {
  std::string lower = part;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  Names names;
  if (lower == part) {
    names.add(part);
  } else if (folders.lower_case_first) {
    names.add(std::move(lower));
    names.add(part);
  } else {
    names.add(part);
    names.add(std::move(lower));
  }
  return names;
}

Names names_to_try(const std::string& part, const Folder& folder, const Folders& folders) {
  if (part == "." || part == "..") return Names(part);
  if (!folder.listing) return name_guesses(part, folders);
  std::string entry = folder.listing->match(part);
  return entry.empty() ? Names() : Names(std::move(entry));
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
  int fd = as_far_as_allowed(fs, [&] { return fs.open_at(folder.fd, "..", {host::Use::kFolder}); });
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
      int fd = fs.open("/", {host::Use::kFolder});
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
  int fd = as_far_as_allowed(fs, [&] { return fs.open_at(parent.fd, name, {host::Use::kFolder}); });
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
  Names names = names_to_try(part, parent, folders);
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
    if (!entry.empty() && !names.has(entry)) return enter(fs, folders, parent, part, place);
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
  Folder*& base = folders.start_of(on_drive ? dos.drive : 0);
  if (!base) {
    Folder start;
    if (on_drive) {
      // The drive's folder is the operator's word, as the drive map gives it.
      start.fd = fs.open(dos.root, {host::Use::kFolder});
      if (start.fd < 0) {
        fail_with(place, dos.root, start.fd, FileOp::kListDir);
        return place;
      }
      start.owned = true;
      start.path = dos.root;
    }
    base = &folders.keep(std::move(start));
  }
  // The folders walked so far, for `..`; a record has room for 25 at most.
  constexpr size_t kMostWalked = 64;
  std::array<Folder*, kMostWalked> walked;  // filled as the walk goes
  walked[0] = base;
  size_t depth = 1;
  if (dos.parts.size() > kMostWalked) {
    place.error = host::kBadFileName;
    return place;
  }
  for (size_t i = 0; i + 1 < dos.parts.size(); ++i) {
    const std::string& part = dos.parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (depth > 1) {
        --depth;
      } else if (!on_drive) {
        // Above the current folder, as the host has it.
        Folder* parent = open_parent(fs, folders, *walked[0], place);
        if (!parent) return place;
        walked[0] = parent;
      }
      continue;
    }
    Folder* child = enter(fs, folders, *walked[depth - 1], part, place);
    if (!child) return place;
    walked[depth++] = child;
  }
  place.folder = walked[depth - 1];
  place.name = dos.parts.back();
  return place;
}

void find_entry(FileSystem& fs, const DosPath& dos, Folders& folders, Place& place) {
  const std::string& part = dos.parts.back();
  Folder& folder = *place.folder;
  for (const std::string& name : names_to_try(part, folder, folders)) {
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

}  // namespace dos
