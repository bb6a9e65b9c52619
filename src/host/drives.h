// DOS drive letters on the host: the folder each drive stands for. Drive C:
// is the root directory (on Windows, every letter is its own drive) unless
// the setting TOLVARIN_DRIVES says otherwise, for example
// "C=/srv/dos/c;F=/mnt/bbs" for an emulator's drive C: and a network drive.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace host {

struct DriveMap {
  std::array<std::string, 26> roots;  // by letter; empty: no such drive
  std::string error;                  // why the setting could not be taken

  // The map without a setting: C: on the root directory and no other drive;
  // on Windows, the host's own drives.
  static const DriveMap& standard();
  // The folder of drive `letter` (either case), or empty.
  const std::string& root(char letter) const;
};

// Reads a TOLVARIN_DRIVES value: `letter=folder` entries separated by `;`,
// each folder absolute. An unset or empty value is the standard map. A value
// that cannot be read maps no drive at all and says why in `error`: a wrong
// guess would write the stamps into the wrong folders.
DriveMap parse_drive_map(const char* setting);

// Whether `folder` is an absolute host path, and the same folder without
// the separators at its end that add nothing; as the host spells paths.
bool is_absolute_folder(std::string_view folder);
void trim_folder(std::string& folder);

}  // namespace host
