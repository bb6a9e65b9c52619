// DOS paths as they stand in setup records, parsed into what the host needs.
// Pure: no file system is touched here.
//
// `\` and `/` both separate components; a leading drive names the host folder
// the drive map gives it (C: is the root directory unless mapped elsewhere),
// a drive the map lacks does not exist; a path without a drive is relative to
// the current directory unless it starts with a separator, when it lies on
// C:. The last component may name one of the devices NUL and CON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"

namespace dos {

enum class Device { kNone, kNul, kCon };

struct DosPath {
  int error = 0;                   // a run error when the text is no usable path
  char drive = 0;                  // the drive it lies on, upper case; 0 when relative
  std::string root;                // the host folder it starts from; empty: the current one
  std::vector<std::string> parts;  // the components, as written
  Device device = Device::kNone;
};

DosPath parse_dos_path(std::string_view text, const DriveMap& drives = DriveMap::standard());
// The same into `path`, whose memory is used again: a run parses a record
// per node.
void parse_dos_path(std::string_view text, const DriveMap& drives, DosPath& path);

bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace dos
