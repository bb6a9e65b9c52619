#include "dos/dos_path.h"

#include <array>

#include "host/run_error.h"
#include "text/ascii.h"

namespace dos {

using host::kBadFileName;
using host::kBadFileNameOrNumber;
using host::kDeviceUnavailable;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What a byte is to a path: most belong to a name, two separate its
// components, and a few no DOS name may hold. One look per byte.
enum ByteKind : unsigned char { kNameByte, kSeparatorByte, kIllegalByte };

constexpr std::array<ByteKind, 256> byte_kinds() {
  std::array<ByteKind, 256> kinds{};
  for (int c = 0; c < 32; ++c) kinds[size_t(c)] = kIllegalByte;
  for (unsigned char c : std::string_view("\"*?<>|:")) kinds[c] = kIllegalByte;
  kinds['\\'] = kinds['/'] = kSeparatorByte;
  return kinds;
}

constexpr std::array<ByteKind, 256> kByteKinds = byte_kinds();

// DOS reserves a device name whatever extension follows it ("NUL.LOG").
Device device_named(std::string_view name) {
  // Both names have three letters: most names are told apart by their size.
  if (name.size() < 3 || (name.size() > 3 && name[3] != '.')) return Device::kNone;
  std::string_view base = name.substr(0, 3);
  if (equal_ignoring_case(base, "NUL")) return Device::kNul;
  if (equal_ignoring_case(base, "CON")) return Device::kCon;
  return Device::kNone;
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (text::ascii_upper(a[i]) != text::ascii_upper(b[i])) return false;
  return true;
}

DosPath parse_dos_path(std::string_view text, const DriveMap& drives) {
  DosPath path;
  parse_dos_path(text, drives, path);
  return path;
}

void parse_dos_path(std::string_view text, const DriveMap& drives, DosPath& path) {
  path.error = 0;
  path.drive = 0;
  path.root.clear();
  path.device = Device::kNone;
  auto refuse = [&](int error) {
    path.error = error;
    path.parts.clear();
  };
  if (text.empty()) return refuse(kBadFileNameOrNumber);
  bool has_drive = text.size() >= 2 && text[1] == ':' && is_letter(text[0]);
  std::string_view rest = has_drive ? text.substr(2) : text;
  // One pass finds both the illegal bytes and the components; the strings
  // of the last parse take the new components.
  size_t parts = 0;
  auto add_part = [&](size_t start, size_t end) {
    if (end == start) return;
    std::string_view part = rest.substr(start, end - start);
    if (parts < path.parts.size())
      path.parts[parts].assign(part);
    else
      path.parts.emplace_back(part);
    ++parts;
  };
  size_t start = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    ByteKind kind = kByteKinds[static_cast<unsigned char>(rest[i])];
    if (kind == kNameByte) continue;
    if (kind == kIllegalByte) return refuse(kBadFileName);
    add_part(start, i);
    start = i + 1;
  }
  add_part(start, rest.size());
  path.parts.resize(parts);
  if (has_drive || (!rest.empty() && is_separator(rest[0]))) {
    path.drive = has_drive ? text::ascii_upper(text[0]) : 'C';
    path.root = drives.root(path.drive);
    if (path.root.empty()) return refuse(kDeviceUnavailable);
  }

  // A path that ends in a separator, or is a drive alone, names a directory,
  // never a file that could be opened.
  if (rest.empty() || is_separator(rest.back())) return refuse(kBadFileName);
  path.device = device_named(path.parts.back());
}

}  // namespace dos
