// DOS drive letters on the host: the folder each drive stands for. Drive C:
// is the root directory unless the setting TOLVARIN_DRIVES says otherwise,
// for example "C=/srv/dos/c;F=/mnt/bbs" for an emulator's drive C: and a
// network drive.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct DriveMap {
  std::array<std::string, 26> roots;  // by letter; empty: no such drive

  // An entry of the setting that was left out, and why.
  struct LeftOut {
    int drive = -1;  // its letter, 0 for A:; -1 when the letter cannot be told
    std::string why;
  };
  std::vector<LeftOut> left_out;

  // C: on the root directory, no other drive: the map without a setting.
  static const DriveMap& standard();
  // The folder of drive `letter` (either case), or empty.
  const std::string& root(char letter) const;
  // Why drive `letter` has no folder although the setting may have meant
  // one for it: the trouble of its own entry, else that of an entry whose
  // letter cannot be told; empty when the setting does not name it at all.
  std::string why_unmapped(char letter) const;
};

// Reads a TOLVARIN_DRIVES value: `letter=folder` entries separated by `;`,
// each folder absolute, blanks around `;` and `=` allowed. An unset or blank
// value is the standard map. An entry that cannot be read is left out and
// its drive stays unmapped (so is a drive given twice): a guess would write
// the stamps into the wrong folders. The other entries map as they say.
DriveMap parse_drive_map(const char* setting);

// Whether `folder` is an absolute host path, and the same folder without
// the separators at its end that add nothing; as the host spells paths.
bool is_absolute_folder(std::string_view folder);
void trim_folder(std::string& folder);
// The host path of entry `name` in the folder at host path `folder`, joined
// with the host's own separator.
std::string joined_host_path(std::string_view folder, std::string_view name);

}  // namespace dos
