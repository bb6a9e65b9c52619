/*
 * Turns the drive setting into a table of folders by letter and answers look-ups in it.
 * parse_drive_map cuts the text at `;`, and an entry that is not blank either fills its drive's
 * root or joins left_out with a reason. root reads the first and why_unmapped the second, both
 * taking a letter in either case.
 */
#include "dos/drives.h"

#include "text/ascii.h"

namespace dos {
namespace {

std::string_view without_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The drive a name stands for (0 for A:), or -1.
int drive_of(std::string_view name) {
  if (name.size() != 1) return -1;
  char letter = name[0];
  letter = text::ascii_upper(letter);
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

std::string drive_name(int drive) { return std::string(1, char('A' + drive)) + ":"; }

}  // namespace

const std::string& DriveMap::root(char letter) const {
  // Static, because a byte that is no letter gets a reference to it that must outlive the call.
  static const std::string kNone;
  int drive = drive_of(std::string_view(&letter, 1));
  return drive < 0 ? kNone : roots[size_t(drive)];
}

std::string DriveMap::why_unmapped(char letter) const {
  int drive = drive_of(std::string_view(&letter, 1));
  std::string unlettered;
  for (const LeftOut& entry : left_out) {
    if (entry.drive == drive) return entry.why;
    // Only a fallback: a later entry may still carry the letter asked for.
    if (entry.drive < 0 && unlettered.empty()) unlettered = entry.why;
  }
  return unlettered;
}

DriveMap parse_drive_map(const char* setting) {
  std::string_view rest = without_blanks(setting ? setting : "");
  if (rest.empty()) return DriveMap::standard();
  DriveMap map;
  std::array<bool, 26> named{};
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view entry = without_blanks(rest.substr(0, end));
    // Without the test for npos, end + 1 would wrap to 0 and the loop would read the last entry
    // for ever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    size_t equals = entry.find('=');
    int drive = equals == std::string_view::npos ? -1 : drive_of(without_blanks(entry.substr(0, equals)));
    std::string_view folder = drive < 0 ? std::string_view() : without_blanks(entry.substr(equals + 1));
    std::string why;
    if (folder.empty())
      why = "'" + std::string(entry) + "' is not LETTER=FOLDER";
    else if (!is_absolute_folder(folder))
      why = "the folder of drive " + drive_name(drive) + " is not a full path";
    else if (named[size_t(drive)])
      why = "drive " + drive_name(drive) + " is given twice";
    // Set even for an entry in trouble, so in `F=;F=/mnt/bbs` the second is refused as given twice
    // and F: stays unmapped.
    if (drive >= 0) named[size_t(drive)] = true;
    if (why.empty()) {
      std::string& root = map.roots[size_t(drive)];
      root = std::string(folder);
      trim_folder(root);
      continue;
    }
    // A drive with any entry in trouble maps nowhere, whichever came first.
    if (drive >= 0) map.roots[size_t(drive)].clear();
    map.left_out.push_back({drive, why});
  }
  return map;
}

}  // namespace dos
