// The terminal's entry found where the terminfo library finds it and read
// by the program itself (host/terminfo.h): no library to load and bind at
// the start of every run, for a few strings read once.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>

#include "host/terminal.h"
#include "host/terminfo.h"

namespace host {
namespace {

// The library reads no bigger entry.
constexpr size_t kMaxEntry = 32768;

// The bytes of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> read_entry_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(kMaxEntry, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// The first entry for `term` that can be read and drives a screen, as the
// library takes it.
std::optional<TerminfoEntry> find_entry(const char* term) {
  TerminfoEnv env;
  // As the library does, a program whose user is not its owner ignores
  // where the caller says entries are.
  env.trust_env = getuid() == geteuid() && getgid() == getegid();
  env.terminfo = getenv("TERMINFO");
  env.home = getenv("HOME");
  env.terminfo_dirs = getenv("TERMINFO_DIRS");
  for (const std::string& path : terminfo_paths(term, env)) {
    std::optional<std::string> bytes = read_entry_file(path);
    if (!bytes) continue;
    if (std::optional<TerminfoEntry> entry = TerminfoEntry::parse(std::move(*bytes))) return entry;
  }
  return std::nullopt;
}

}  // namespace

TerminalCaps read_terminal_caps(int) {
  const char* term = getenv("TERM");
  if (term == nullptr || *term == '\0') {
    TerminalCaps text_only;
    text_only.addressable = false;
    return text_only;
  }
  std::optional<TerminfoEntry> entry = find_entry(term);
  if (!entry) return ansi_terminal_caps();

  // A capability that takes parameters is kept in its terminfo form: they
  // are put in when the cursor first goes where it leads.
  auto parameter_cap = [&](const char* name) { return entry->string(name).value_or(std::string()); };
  auto string_cap = [&](const char* name) { return without_delays(parameter_cap(name)); };
  TerminalCaps caps;
  std::string cup = parameter_cap("cup");
  caps.addressable = !cup.empty();
  if (caps.addressable) {
    caps.moves =
        TerminalMoves(cup, string_cap("home"),
                      {parameter_cap("cuu"), parameter_cap("cud"), parameter_cap("cuf"), parameter_cap("cub")});
    caps.clear = string_cap("clear");
    caps.erase_line = string_cap("el");
    caps.erase_below = string_cap("ed");
    caps.line_start = string_cap("cr");
    caps.left = string_cap("cub1");
    // Without "xenl" the cursor wraps as soon as the last column is written.
    caps.last_cell_scrolls = entry->flag("am") && !entry->flag("xenl");
    caps.hide = string_cap("civis");
    caps.show = string_cap("cnorm");
    if (std::string set_shape = parameter_cap("Ss"); !set_shape.empty()) {
      caps.underline = expand_parameters(set_shape, 4);  // 4: steady underline
      // 0 asks for the user's own default shape, which is what was there.
      caps.reset_shape = "\x1b[0 q";
    }
  }
  return caps;
}

}  // namespace host
