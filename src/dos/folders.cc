#include "dos/folders.h"

#include "dos/dos_path.h"
#include "dos/drives.h"
#include "text/ascii.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace dos {

using host::FileInfo;
using host::FileSystem;
using host::kCurrentFolder;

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
  for (char c : name) key += text::ascii_upper(c);
  return key;
}

// The folded characters of a UTF-8 host name as a key; empty when the name
// is no UTF-8.
std::string utf8_key(std::string_view name) {
  std::string key = "u";
  for (size_t i = 0; i < name.size();) {
    char32_t c = 0;
    size_t length = text::utf8_decode(name, i, c);
    if (length == 0) return "";
    text::utf8_append(key, fold_case(c));
    i += length;
  }
  return key;
}

// A record's component under the key of the characters its code page 437
// bytes stand for.
std::string cp437_key(std::string_view part) {
  std::string key = "u";
  for (unsigned char c : part) text::utf8_append(key, fold_case(c < 0x80 ? char32_t(c) : text::cp437_to_unicode(c)));
  return key;
}

}  // namespace

bool has_high_bytes(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

std::string utf8_name(std::string_view part) {
  std::string name;
  for (unsigned char c : part) name += c < 0x80 ? std::string(1, char(c)) : std::string(text::cp437_glyph_utf8(c));
  return name;
}

namespace {

size_t key_hash(std::string_view key) { return std::hash<std::string_view>()(key); }

}  // namespace

Listing::Listing(std::vector<std::string> names) : names_(std::move(names)) {
  keys_.reserve(names_.size() * 3);
  for (size_t entry = 0; entry < names_.size(); ++entry) index(uint32_t(entry));
}

void Listing::index(uint32_t entry) {
  const std::string& name = names_[entry];
  keys_.emplace(key_hash("e" + name), entry);
  for (const std::string& key : {ascii_key(name), utf8_key(name)})
    if (!key.empty()) keys_.emplace(key_hash(key), entry);
}

bool Listing::has(const std::string& name) const {
  auto [at, end] = keys_.equal_range(key_hash("e" + name));
  for (; at != end; ++at)
    if (names_[at->second] == name) return true;
  return false;
}

void Listing::add(const std::string& name) {
  if (has(name)) return;
  names_.push_back(name);
  index(uint32_t(names_.size() - 1));
}

std::string Listing::match(const std::string& part) const {
  if (has(part)) return part;
  std::string found;
  for (const std::string& key : {ascii_key(part), cp437_key(part)}) {
    auto [at, end] = keys_.equal_range(key_hash(key));
    for (; at != end; ++at) {
      // A hash says where to look; the entry's own key says whether it is
      // the one. Among entries that differ only in case the smallest is
      // taken, so the choice does not depend on the order of the listing.
      const std::string& name = names_[at->second];
      if ((key[0] == 'a' ? ascii_key(name) : utf8_key(name)) != key) continue;
      if (found.empty() || name < found) found = name;
    }
  }
  return found;
}

std::string Trouble::words() const {
  if (failure == 0) return reason;
  if (host::outcome_of(failure) == host::Outcome::kTooManyFolders) return kWalkTooLongWords;
  return host::reason_of(failure);
}

std::string path_in(const Folder& folder, const std::string& name) {
  if (folder.path.empty()) return name;
  return joined_host_path(folder.path, name);
}

Folders::~Folders() {
  for (const auto& folder : owned_)
    if (folder->owned && fs_) fs_->close(folder->fd);
}

int Folders::info(FileSystem& fs, Folder& folder, const FileInfo** found) {
  if (folder.stat_error == Folder::kNotAskedYet)
    folder.stat_error =
        folder.fd == kCurrentFolder ? fs.stat_at(kCurrentFolder, ".", folder.info) : fs.stat_fd(folder.fd, folder.info);
  if (folder.stat_error < 0) return folder.stat_error;
  *found = &folder.info;
  return 0;
}

// A listing belongs to the folder itself, not to how a path spelled it, so
// a file created through one spelling is found through every other.
int Folders::listing(FileSystem& fs, Folder& folder, const Listing** names) {
  if (!folder.listing && folder.stat_error == 0) folder.listing = listings_[{folder.info.device, folder.info.inode}];
  if (!folder.listing) {
    if (walk_too_long()) return kWalkTooLong;
    // The listing tells which folder it is, for every spelling after it.
    std::vector<std::string> entries;
    if (int rc = fs.list_folder(folder.fd, entries, folder.info, *time_); rc < 0) return rc;
    folder.stat_error = 0;
    folder.owners_only = false;  // asked again with the new mode
    std::shared_ptr<Listing>& kept = listings_[{folder.info.device, folder.info.inode}];
    if (!kept) kept = std::make_shared<Listing>(std::move(entries));
    folder.listing = kept;
  }
  *names = folder.listing.get();
  return 0;
}

int Folders::list_again(FileSystem& fs, Folder& folder, const Listing** names) {
  std::vector<std::string> entries;
  if (int rc = fs.list_folder(folder.fd, entries, folder.info, *time_); rc < 0) return rc;
  folder.stat_error = 0;
  folder.owners_only = false;
  std::shared_ptr<Listing>& kept = listings_[{folder.info.device, folder.info.inode}];
  if (kept) {
    *kept = Listing(entries);
  } else {
    kept = std::make_shared<Listing>(entries);
  }
  folder.listing = kept;
  *names = kept.get();
  return 0;
}

void Folders::note_created(Folder& folder, const std::string& name) {
  if (folder.listing) folder.listing->add(name);
}

Folder* Folders::find(const std::string& key) {
  auto kept = by_key_.find(key);
  return kept == by_key_.end() ? nullptr : kept->second;
}

Folder& Folders::keep(Folder folder) {
  ++opened_in_walk_;
  owned_.push_back(std::make_unique<Folder>(std::move(folder)));
  return *owned_.back();
}

Folder& Folders::add(const std::string& key, Folder folder) {
  Folder& kept = keep(std::move(folder));
  by_key_[key] = &kept;
  return kept;
}

void Folders::alias(const std::string& key, Folder& folder) { by_key_[key] = &folder; }

Folder* Folders::same_walk(const DosPath& dos) const {
  const LastWalk& last = last_walk_;
  if (!last.folder || last.drive != dos.drive || last.parts.size() + 1 != dos.parts.size() || last.root != dos.root)
    return nullptr;
  for (size_t i = 0; i < last.parts.size(); ++i)
    if (last.parts[i] != dos.parts[i]) return nullptr;
  return last.folder;
}

void Folders::note_walk(const DosPath& dos, Folder& folder) {
  LastWalk& last = last_walk_;
  last.drive = dos.drive;
  last.root = dos.root;
  last.parts.assign(dos.parts.begin(), dos.parts.end() - 1);
  last.folder = &folder;
}

void Folders::start_walk(FileSystem& fs) {
  fs_ = &fs;
  opened_in_walk_ = 0;
  privileged_ = fs.privileged();
  // A table of many folders would hold a descriptor for each: past this
  // many, what was kept goes and the walks start afresh.
  if (owned_.size() < kMostKept) return;
  last_walk_ = LastWalk{};
  for (const auto& folder : owned_)
    if (folder->owned) fs.close(folder->fd);
  owned_.clear();
  by_key_.clear();
  starts_.fill(nullptr);
  listings_.clear();
}

}  // namespace dos
