#include "dos/path_resolve.h"

#include <algorithm>
#include <array>

#include "host/outcome.h"
#include "host/run_error.h"
#include "text/ascii.h"

namespace dos {

using host::FileInfo;
using host::FileKind;
using host::FileOp;
using host::FileSystem;
using host::kCurrentFolder;
using host::kPathFileAccessError;
using host::kPathNotFound;
using host::Outcome;
using host::outcome_of;
using host::run_error_of;

namespace {

// The names to try, in order, for a component in a folder whose entries
// are not listed: as written and in lower case.
Names name_guesses(const std::string& part, const Folders& folders) {
  Names names;
  // A name with no capital letter is its own lower case: tried once.
  if (std::none_of(part.begin(), part.end(), [](char c) { return c != text::ascii_lower(c); })) {
    names.add(part);
    return names;
  }
  std::string lower = part;
  for (char& c : lower) c = text::ascii_lower(c);
  if (folders.lower_case_first) {
    names.add(std::move(lower));
    names.add(part);
  } else {
    names.add(part);
    names.add(std::move(lower));
  }
  return names;
}

}  // namespace

std::string who_else_may_write(FileSystem& fs, const FileInfo& info) {
  if (info.others_may_write()) return "anyone may write it";
  if (info.group_may_write() && !fs.group_is_users_own({info.owner, info.group, {}}))
    return "group " + std::to_string(info.group) + " may write it";
  return "";
}

std::string others_may_write(FileSystem& fs, const FileInfo& folder) {
  return folder.sticky() ? "" : who_else_may_write(fs, folder);
}

int act_for_failed(unsigned user, const std::string& path, int rc, Trouble& trouble) {
  if (outcome_of(rc) == Outcome::kNoSuchUser) {
    trouble = {path, 0, "it belongs to user " + std::to_string(user) + ", whom the user database does not know"};
    return kPathFileAccessError;
  }
  trouble = {path, rc, ""};
  return run_error_of(rc, FileOp::kOpen);
}

namespace {

constexpr int kMostLinks = 32;

// Whether a component is `.` or `..`, told by its length first: nearly
// every component is neither.
bool is_dots(const std::string& part) {
  return part.size() <= 2 && part[0] == '.' && (part.size() == 1 || part[1] == '.');
}

// A guess other than the name as written found the entry: the tree's names
// are in another case, tried first from now on.
void note_guess(Folders& folders, const std::string& part, const std::string& found) {
  if (found != part) folders.lower_case_first = true;
}

int refuse(Place& place, const std::string& path, std::string why) {
  place.trouble = {path, 0, std::move(why)};
  place.error = kPathFileAccessError;
  return place.error;
}

int fail_with(Place& place, const std::string& path, int rc, FileOp op) {
  place.trouble = {path, rc, ""};
  place.error = run_error_of(rc, op);
  return place.error;
}

std::string shown(const Folder& folder) { return folder.path.empty() ? "." : folder.path; }

// Looks a record's component up in `folder` as DOS would: `.` and `..` as
// they are; the entry the folder's listing knows, once it is listed; else
// the name as written and in lower case (the case the tree was found in
// first), then the entry the listing holds. `look` tries one name: 0 when
// found, kNotFound when not there, else the host's error, which ends the
// look-up. Returns the name found (empty when none) and the last result in
// `rc`.
template <typename Look>
std::string look_up(FileSystem& fs, Folders& folders, Folder& folder, const std::string& part, Look look, int& rc) {
  auto found = [&](const std::string& name) { return (rc = look(name)) == 0 ? name : std::string(); };
  rc = host::failure(Outcome::kNotFound);
  if (is_dots(part)) return found(part);
  if (folder.listing) {
    std::string entry = folder.listing->match(part);
    return entry.empty() ? entry : found(entry);
  }
  // A name whose case agrees costs nothing more.
  const bool written_first = !folders.lower_case_first;
  if (written_first) {
    if (std::string name = found(part); !name.empty() || outcome_of(rc) != Outcome::kNotFound) return name;
  }
  Names names = name_guesses(part, folders);
  for (const std::string& name : names) {
    if (written_first && name == part) continue;
    std::string hit = found(name);
    if (!hit.empty()) note_guess(folders, part, hit);
    if (outcome_of(rc) != Outcome::kNotFound) return hit;
  }
  const Listing* listing = nullptr;
  if (int listed = folders.listing(fs, folder, &listing); listed < 0) {
    rc = listed;
    return "";
  }
  std::string entry = listing->match(part);
  if (entry.empty() || names.has(entry)) return "";
  return found(entry);
}

}  // namespace

int stat_entry(FileSystem& fs, Folders& folders, Place& place) {
  Folder& folder = *place.folder;
  // In the current folder the path is the name, copied into the memory it has.
  if (folder.path.empty())
    place.path = place.name;
  else
    place.path = path_in(folder, place.name);
  if (int error = act_for(fs, folders, folder.user, place.path, place.trouble)) return place.error = error;
  int rc = kernel_follows(folders, folder) ? fs.look_up_at(folder.fd, place.name, place.info)
                                           : fs.stat_at(folder.fd, place.name, place.info);
  place.exists = rc == 0;
  if (rc == 0 || outcome_of(rc) == Outcome::kNotFound) return 0;
  return fail_with(place, place.path, rc, FileOp::kOpen);
}

namespace {

// A folder open as `fd`, reached by `path`, whose steps take `user`'s
// credentials.
Folder folder_at(int fd, std::string path, unsigned user) {
  Folder folder;
  folder.fd = fd;
  folder.owned = true;
  folder.path = std::move(path);
  folder.user = user;
  return folder;
}

// Whether a folder of root's reached before any user's entry may be changed
// by others than root without the sticky bit: its entries of root's are
// then anybody's word. Empty when not, else why.
std::string shared_why(FileSystem& fs, Folders& folders, Folder& folder, Place& place) {
  const FileInfo* info = nullptr;
  if (int rc = folders.info(fs, folder, &info); rc < 0) {
    fail_with(place, shown(folder), rc, FileOp::kListDir);
    return "?";
  }
  return others_may_write(fs, *info);
}

// A folder just opened as root: past it, its owner's credentials, when it
// is a user's.
Folder* keep_opened(FileSystem& fs, Folders& folders, const std::string& key, Folder opened, Place& place) {
  Folder& kept = folders.add(key, std::move(opened));
  if (kernel_follows(folders, kept)) return &kept;
  const FileInfo* info = nullptr;
  if (int rc = folders.info(fs, kept, &info); rc < 0) {
    fail_with(place, kept.path, rc, FileOp::kListDir);
    return nullptr;
  }
  kept.user = info->owner;
  return &kept;
}

// The folder `..` of `folder` reaches on the host.
Folder* open_parent(FileSystem& fs, Folders& folders, Folder& folder, Place& place) {
  const std::string path = path_in(folder, "..");
  const std::string key = "\n" + path;
  if (Folder* kept = folders.find(key)) return kept;
  if (int error = act_for(fs, folders, folder.user, path, place.trouble)) {
    place.error = error;
    return nullptr;
  }
  int fd = fs.open_at(folder.fd, "..", {host::Use::kFolder});
  if (fd < 0) {
    fail_with(place, path, fd, FileOp::kListDir);
    return nullptr;
  }
  return keep_opened(fs, folders, key, folder_at(fd, path, folder.user), place);
}

// The root folder, where an absolute link of root's leads.
Folder* open_root(FileSystem& fs, Folders& folders, Place& place) {
  if (Folder* kept = folders.find("\n/")) return kept;
  if (int error = act_for(fs, folders, 0, "/", place.trouble)) {
    place.error = error;
    return nullptr;
  }
  int fd = fs.open("/", {host::Use::kFolder});
  if (fd < 0) {
    fail_with(place, "/", fd, FileOp::kListDir);
    return nullptr;
  }
  return keep_opened(fs, folders, "\n/", folder_at(fd, "/", 0), place);
}

Folder* open_child(FileSystem& fs, Folders& folders, Folder& parent, const std::string& name, Place& place, int& links);

// Follows the link of root's in `place` once, by the walk's own steps, so
// that each entry of its target is judged by the same rules; `links` counts
// the links of one path.
int follow_once(FileSystem& fs, Folders& folders, Place& place, int& links) {
  Folder& holder = *place.folder;
  const std::string link_path = path_in(holder, place.name);
  if (++links > kMostLinks) return fail_with(place, link_path, host::failure(Outcome::kLink), FileOp::kOpen);
  std::string target;
  if (int rc = fs.read_link_at(holder.fd, place.name, target); rc < 0)
    return outcome_of(rc) == Outcome::kNotALink || outcome_of(rc) == Outcome::kNotFound
               ? refuse(place, link_path, kChanged)
               : fail_with(place, link_path, rc, FileOp::kOpen);
  Folder* at = &holder;
  if (!target.empty() && target[0] == '/' && !(at = open_root(fs, folders, place))) return place.error;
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
  return stat_entry(fs, folders, place);
}

// A user's link in a folder of root's, to a folder: followed by the kernel
// as that user, whatever the folder; its owner's credentials from here on.
Folder* through_users_link(FileSystem& fs, Folders& folders, const Place& link, Place& place) {
  if (int error = act_for(fs, folders, link.info.owner, link.path, place.trouble)) {
    place.error = error;
    return nullptr;
  }
  int fd = fs.open_at(link.folder->fd, link.name, {host::Use::kFolder, false, false, true});
  if (fd < 0) {
    fail_with(place, link.path, fd, FileOp::kOpen);
    return nullptr;
  }
  return &folders.add("\n" + link.path, folder_at(fd, link.path, link.info.owner));
}

// A link of root's to a folder, followed by the walk's own steps unless
// others may change the folder it is in.
Folder* through_roots_link(FileSystem& fs, Folders& folders, Place link, Place& place, int& links) {
  const std::string key = "\n" + link.path;
  if (std::string why = shared_why(fs, folders, *link.folder, place); !why.empty()) {
    if (!place.error) refuse(place, link.path, "a link in a folder others may write (" + why + "); not followed");
    return nullptr;
  }
  Folder* reached = nullptr;
  if (follow_once(fs, folders, link, links) == 0) {
    if (!link.exists)
      fail_with(link, link.path, host::failure(Outcome::kNotFound), FileOp::kOpen);
    else
      reached = link.name == "." ? link.folder : open_child(fs, folders, *link.folder, link.name, link, links);
  }
  if (!reached) {
    place.error = link.error;
    place.trouble = link.trouble;
    return nullptr;
  }
  folders.alias(key, *reached);
  return reached;
}

// The folder entry `name` of a folder of root's stands for, when it is no
// folder itself: a link, or something that changed since the open.
Folder* through_entry(FileSystem& fs, Folders& folders, Folder& parent, const std::string& name, Place& place,
                      int& links) {
  Place entry;
  entry.folder = &parent;
  entry.name = name;
  if (stat_entry(fs, folders, entry) != 0 || !entry.exists || entry.info.is_folder()) {
    if (entry.error) {
      place.error = entry.error;
      place.trouble = entry.trouble;
    } else {
      refuse(place, entry.path, kChanged);
    }
    return nullptr;
  }
  if (!entry.info.is_link()) {
    fail_with(place, entry.path, host::failure(Outcome::kNotAFolder), FileOp::kOpen);
    return nullptr;
  }
  if (entry.info.owner != 0) return through_users_link(fs, folders, entry, place);
  return through_roots_link(fs, folders, std::move(entry), place, links);
}

// Opens the folder `name` of `parent`, following a link as the rules allow.
Folder* open_child(FileSystem& fs, Folders& folders, Folder& parent, const std::string& name, Place& place,
                   int& links) {
  const std::string path = path_in(parent, name);
  const std::string key = "\n" + path;
  if (Folder* kept = folders.find(key)) return kept;
  if (int error = act_for(fs, folders, parent.user, path, place.trouble)) {
    place.error = error;
    return nullptr;
  }
  const bool follow = kernel_follows(folders, parent);
  int fd = fs.open_at(parent.fd, name, {host::Use::kFolder, false, false, follow});
  if (fd >= 0) return keep_opened(fs, folders, key, folder_at(fd, path, parent.user), place);
  if (!follow && (outcome_of(fd) == Outcome::kNotAFolder || outcome_of(fd) == Outcome::kLink))
    return through_entry(fs, folders, parent, name, place, links);
  fail_with(place, path, fd, FileOp::kOpen);
  return nullptr;
}

// The folder a record's component names in `parent`, in any case.
Folder* enter(FileSystem& fs, Folders& folders, Folder& parent, const std::string& part, Place& place) {
  const std::string spelled = "\t" + path_in(parent, part);
  if (Folder* kept = folders.find(spelled)) return kept;
  if (int error = act_for(fs, folders, parent.user, shown(parent), place.trouble)) {
    place.error = error;
    return nullptr;
  }
  int links = 0;
  Folder* child = nullptr;
  Place tried;
  int rc = 0;
  look_up(
      fs, folders, parent, part,
      [&](const std::string& name) {
        tried = Place{};
        child = open_child(fs, folders, parent, name, tried, links);
        return child                                                     ? 0
               : outcome_of(tried.trouble.failure) == Outcome::kNotFound ? host::failure(Outcome::kNotFound)
                                                                         : host::failure(Outcome::kDeviceFailed);
      },
      rc);
  if (child) {
    folders.alias(spelled, *child);
    return child;
  }
  if (tried.error && outcome_of(tried.trouble.failure) != Outcome::kNotFound) {
    place.error = tried.error;
    place.trouble = tried.trouble;
  } else if (outcome_of(rc) != Outcome::kNotFound && outcome_of(rc) != Outcome::kDeviceFailed) {
    fail_with(place, shown(parent), rc, FileOp::kListDir);
  } else {
    place.error = kPathNotFound;
    place.trouble = {path_in(parent, utf8_name(part)), host::failure(Outcome::kNotFound), ""};
  }
  return nullptr;
}

// A drive's folder, walked from the root folder by the same rules as a
// record's path, each component as the drive map spells it.
Folder* open_drive(FileSystem& fs, Folders& folders, const std::string& root, Place& place) {
  if (!fs.privileged()) {
    // The run's own identity judges it all: opened as the host resolves it.
    int fd = fs.open(root, {host::Use::kFolder});
    if (fd < 0) {
      fail_with(place, root, fd, FileOp::kListDir);
      return nullptr;
    }
    return &folders.keep(folder_at(fd, root, 0));
  }
  Folder* at = open_root(fs, folders, place);
  int links = 0;
  for (size_t start = 1; at && start < root.size();) {
    size_t end = std::min(root.find('/', start), root.size());
    std::string part = root.substr(start, end - start);
    if (part == "..")
      at = open_parent(fs, folders, *at, place);
    else if (!part.empty() && part != ".")
      at = open_child(fs, folders, *at, part, place, links);
    start = end + 1;
  }
  return at;
}

// The first user other than root who owns a folder on the current folder's
// path from the root folder, the current folder included: the same rule as
// a record's path, on the path the host has for it; else `here`'s owner.
unsigned first_user_to_current(FileSystem& fs, const FileInfo& here) {
  std::string path;
  if (fs.current_path(path) != 0 || path.empty() || path[0] != '/') return here.owner;
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    FileInfo step;
    if (fs.stat_at(kCurrentFolder, path.substr(0, end), step) != 0) break;
    if (step.owner != 0) return step.owner;
    if (end == std::string::npos) break;
  }
  return here.owner;
}

// Where the walks of the current folder start: past it, the credentials of
// the first user on its path.
Folder* open_current(FileSystem& fs, Folders& folders, Place& place) {
  Folder& kept = folders.keep(Folder{});
  if (!fs.privileged()) return &kept;
  const FileInfo* info = nullptr;
  if (int rc = folders.info(fs, kept, &info); rc < 0) {
    fail_with(place, ".", rc, FileOp::kListDir);
    return nullptr;
  }
  kept.user = first_user_to_current(fs, *info);
  return &kept;
}

}  // namespace

int settle_entry(FileSystem& fs, Folders& folders, Place& place) {
  int links = 0;
  while (place.exists) {
    Folder& folder = *place.folder;
    place.user = folder.user;
    if (kernel_follows(folders, folder)) return 0;
    place.user = place.info.owner;
    if (place.info.owner != 0) {
      // A user's entry in a folder of root's: what it leads to is theirs
      // to reach.
      if (!place.info.is_link()) return 0;
      if (int error = act_for(fs, folders, place.user, place.path, place.trouble)) return place.error = error;
      int rc = fs.look_up_at(folder.fd, place.name, place.info);
      if (rc == 0) return 0;
      return outcome_of(rc) == Outcome::kNotFound ? refuse(place, place.path, "a link to a file that is not there")
                                                  : fail_with(place, place.path, rc, FileOp::kOpen);
    }
    if (!place.info.is_link()) return 0;
    if (std::string why = shared_why(fs, folders, folder, place); !why.empty())
      return place.error ? place.error
                         : refuse(place, place.path, "a link in a folder others may write (" + why + "); not followed");
    if (int error = follow_once(fs, folders, place, links)) return error;
    if (folders.walk_too_long()) return fail_with(place, place.path, kWalkTooLong, FileOp::kOpen);
  }
  return 0;
}

Place walk_to_folder(FileSystem& fs, const DosPath& dos, Folders& folders) {
  folders.start_walk(fs);
  Place place;
  const bool on_drive = !dos.root.empty();
  Folder*& base = folders.start_of(on_drive ? dos.drive : 0);
  if (!base) base = on_drive ? open_drive(fs, folders, dos.root, place) : open_current(fs, folders, place);
  if (!base) return place;
  // The folders walked so far, for `..`; a record has room for 25 at most.
  constexpr size_t kMostWalked = 64;
  std::array<Folder*, kMostWalked> walked;  // filled as the walk goes
  walked[0] = base;
  size_t depth = 1;
  if (dos.parts.size() > kMostWalked) {
    place.error = host::kBadFileName;
    return place;
  }
  // A record in the folder of the one before takes the folder that walk found.
  Folder* same = dos.parts.size() > 1 ? folders.same_walk(dos) : nullptr;
  if (same) {
    place.folder = same;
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
    if (folders.walk_too_long()) {
      fail_with(place, child->path, kWalkTooLong, FileOp::kOpen);
      return place;
    }
    walked[depth++] = child;
  }
  place.folder = walked[depth - 1];
  if (dos.parts.size() > 1) folders.note_walk(dos, *place.folder);
  return place;
}

void find_entry(FileSystem& fs, const DosPath& dos, Folders& folders, Place& place) {
  const std::string& part = dos.parts.back();
  Folder& folder = *place.folder;
  int rc = 0;
  std::string found = look_up(
      fs, folders, folder, part,
      [&](const std::string& name) {
        place.name = name;
        if (stat_entry(fs, folders, place) != 0) return host::failure(Outcome::kDeviceFailed);
        return place.exists ? 0 : host::failure(Outcome::kNotFound);
      },
      rc);
  if (!found.empty() || place.error) return;
  if (outcome_of(rc) != Outcome::kNotFound) {
    fail_with(place, shown(folder), rc, FileOp::kListDir);
    return;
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
  settle_entry(fs, folders, place);
  return place;
}

}  // namespace dos
