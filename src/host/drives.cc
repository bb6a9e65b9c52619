/*
 * Turns the setting into a table of folders indexed by letter, A at 0 to Z at 25, and looks
 * letters up in it. Parsing stops at the first bad entry and returns a fresh map holding only the
 * reason, so entries already read are dropped.
 */
#include "host/drives.h"

namespace host {

const std::string& DriveMap::root(char letter) const {
  // Static because the caller gets a reference, which must outlive the call.
  static const std::string kNone;
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? roots[size_t(letter - 'A')] : kNone;
}

DriveMap parse_drive_map(const char* setting) {
  if (setting == nullptr || *setting == '\0') return DriveMap::standard();
  DriveMap map;
  std::string_view rest(setting);
  auto fail = [&](std::string why) {
    DriveMap broken;
    broken.error = std::move(why);
    return broken;
  };
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    char letter = entry[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    // The length is tested first, so entry[1] exists; "C=" is refused.
    if (entry.size() < 3 || letter < 'A' || letter > 'Z' || entry[1] != '=')
      return fail("'" + std::string(entry) + "' is not LETTER=FOLDER");
    std::string_view folder = entry.substr(2);
    if (!is_absolute_folder(folder)) return fail("the folder of drive " + std::string(1, letter) + ": is not absolute");
    std::string& root = map.roots[size_t(letter - 'A')];
    if (!root.empty()) return fail("drive " + std::string(1, letter) + ": is given twice");
    root = std::string(folder);
    trim_folder(root);
  }
  return map;
}

}  // namespace host
