// A terminal's compiled terminfo entry, read as the terminfo library reads
// it, for the few capabilities the renderer uses. The program reads the
// entry itself so that a run without a terminal loads no terminfo library
// at all, and a run with one reads one small file.
//
// Pure code: the entry's bytes come from the host's search below.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TerminfoEntry {
 public:
  // The entry in `bytes`, in the legacy format (16-bit numbers) or the one
  // with 32-bit numbers, extended capabilities included. Nothing for bytes
  // that are no whole entry, and for an entry the terminfo library refuses
  // to drive a screen with: a hardcopy or a generic type.
  static std::optional<TerminfoEntry> parse(std::string bytes);

  // The string capability `name` (its short name, "cup", "Ss"), or nothing
  // when the entry lacks it or cancels it.
  std::optional<std::string> string(std::string_view name) const;
  // Whether the boolean capability `name` is set.
  bool flag(std::string_view name) const;

 private:
  // The entry is kept as it was read; a capability is looked up when asked
  // for, as the program asks for a dozen of an entry's hundreds.
  struct Part {
    size_t at = 0;
    size_t size = 0;
  };
  std::string_view part(Part p) const { return std::string_view(bytes_).substr(p.at, p.size); }

  std::string bytes_;
  Part booleans_;
  Part offsets_;  // the standard strings' 16-bit offsets
  Part table_;
  std::map<std::string, std::string, std::less<>> extended_strings_;
  std::map<std::string, bool, std::less<>> extended_flags_;
};

// Where the terminfo library looks for the entry of type `term`, in order:
// $TERMINFO, ~/.terminfo, each folder of $TERMINFO_DIRS (an empty one
// standing for the system's) and the system's folders, each holding the
// entry as FIRST-LETTER/NAME or, on case-blind file systems, as
// HEX-OF-FIRST-LETTER/NAME. The variables are left out when `trust_env` is
// false (a program whose user is not its owner). No path for a type whose
// name could leave the folder ("..", a "/").
struct TerminfoEnv {
  const char* terminfo = nullptr;
  const char* home = nullptr;
  const char* terminfo_dirs = nullptr;
  bool trust_env = true;
};
std::vector<std::string> terminfo_paths(std::string_view term, const TerminfoEnv& env);

}  // namespace host
