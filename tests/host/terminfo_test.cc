// The program's own reading of terminfo entries: the same answers as the
// terminfo library for the entries installed here, and the faults of a
// damaged or unusual entry, made byte by byte.
#include "host/terminfo.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using host::terminfo_paths;
using host::TerminfoEntry;
using host::TerminfoEnv;

// What the program asks an entry for.
const char* const kStrings[] = {"cr",   "clear", "el",  "ed",  "cup", "home", "civis",
                                "cub1", "cnorm", "cud", "cub", "cuf", "cuu",  "Ss"};
const char* const kFlags[] = {"am", "xenl"};

// The first readable file for `term` where the program looks, as bytes.
std::optional<std::string> installed_entry(const std::string& term) {
  TerminfoEnv env;
  env.terminfo = std::getenv("TERMINFO");
  env.home = std::getenv("HOME");
  env.terminfo_dirs = std::getenv("TERMINFO_DIRS");
  for (const std::string& path : terminfo_paths(term, env)) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  return std::nullopt;
}

// Types of every kind installed by Debian's ncurses-base and ncurses-term:
// both number widths, extended capabilities (Ss), padding delays, no cursor
// addressing (dumb), a hardcopy (lpr) and a generic type (unknown).
TEST(Terminfo, ReadsWhatTheTerminfoLibraryReads) {
  const char* const types[] = {"xterm",  "xterm-256color", "vt100",        "vt52",         "ansi",   "linux",
                               "screen", "tmux-256color",  "rxvt-unicode", "dumb",         "cons25", "sun",
                               "wyse50", "adm3a",          "hp2621",       "xterm-direct", "lpr",    "unknown"};
  int compared = 0;
  for (const char* type : types) {
    SCOPED_TRACE(type);
    std::optional<std::string> bytes = installed_entry(type);
    if (!bytes) continue;
    std::optional<TerminfoEntry> entry = TerminfoEntry::parse(*bytes);
    int err = 0;
    bool library_drives = setupterm(type, -1, &err) == OK;
    ASSERT_EQ(entry.has_value(), library_drives);
    if (!library_drives) {
      // A type the library refuses (a generic or hardcopy one) may still be
      // loaded.
      if (cur_term) del_curterm(cur_term);
      continue;
    }
    for (const char* name : kStrings) {
      const char* value = tigetstr(const_cast<char*>(name));
      bool has = value != nullptr && value != reinterpret_cast<char*>(-1);  // NOLINT(performance-no-int-to-ptr)
      EXPECT_EQ(entry->string(name), has ? std::optional<std::string>(value) : std::nullopt) << name;
    }
    for (const char* name : kFlags) EXPECT_EQ(entry->flag(name), tigetflag(const_cast<char*>(name)) > 0) << name;
    del_curterm(cur_term);
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "no terminfo entries here (Debian package ncurses-base)";
}

// ---------------------------------------------------------------------------
// Entries made byte by byte

void put_short(std::string& out, int value) {
  out += char(value & 0xff);
  out += char((value >> 8) & 0xff);
}

// An entry named `names`, with booleans, `numbers` numbers of the width the
// magic says, and strings given as offsets into `table`; `extended` is
// appended as it is.
struct Made {
  int magic = 0432;
  std::string names = "made|a made terminal";
  std::vector<char> booleans;
  int numbers = 0;
  std::vector<int> offsets;
  std::string table;
  std::string extended;

  std::string bytes() const {
    std::string out;
    for (int v : {magic, int(names.size() + 1), int(booleans.size()), numbers, int(offsets.size()), int(table.size())})
      put_short(out, v);
    out += names;
    out += '\0';
    out.append(booleans.begin(), booleans.end());
    if (out.size() % 2 != 0) out += '\0';
    out.append(size_t(std::max(numbers, 0)) * (magic == 01036 ? 4 : 2), '\x05');
    for (int o : offsets) put_short(out, o);
    out += table;
    if (!extended.empty() && out.size() % 2 != 0) out += '\0';
    return out + extended;
  }
};

// Strings at the standard places of cr (2) and cup (10); the rest absent.
Made with_cr_and_cup() {
  Made m;
  m.offsets.assign(11, -1);
  m.table = std::string("\r\0\x1b[%i%p1%d;%p2%dH\0", 19);
  m.offsets[2] = 0;
  m.offsets[10] = 2;
  return m;
}

TEST(Terminfo, ReadsMadeEntries) {
  struct Case {
    const char* name;
    Made made;
    bool parses;
    std::optional<std::string> cup;
  };
  const std::string cup = "\x1b[%i%p1%d;%p2%dH";
  std::vector<Case> cases;
  cases.push_back({"plain", with_cr_and_cup(), true, cup});
  Made odd = with_cr_and_cup();
  odd.names = "odd";  // 4 bytes of names and 1 boolean: a pad byte before the numbers
  odd.booleans = {1};
  odd.numbers = 3;
  cases.push_back({"a pad byte before the numbers", odd, true, cup});
  Made wide = with_cr_and_cup();
  wide.magic = 01036;
  wide.numbers = 4;
  cases.push_back({"32-bit numbers", wide, true, cup});
  Made cancelled = with_cr_and_cup();
  cancelled.offsets[10] = -2;
  cases.push_back({"cup cancelled", cancelled, true, std::nullopt});
  Made outside = with_cr_and_cup();
  outside.offsets[10] = 400;
  cases.push_back({"cup's offset past the table", outside, true, std::nullopt});
  Made unended = with_cr_and_cup();
  unended.table.pop_back();
  cases.push_back({"cup without its NUL", unended, true, std::nullopt});
  Made short_list = with_cr_and_cup();
  short_list.offsets.resize(3);
  cases.push_back({"fewer strings than cup's place", short_list, true, std::nullopt});
  Made hardcopy = with_cr_and_cup();
  hardcopy.booleans = {0, 0, 0, 0, 0, 0, 0, 1};
  cases.push_back({"a hardcopy", hardcopy, false, std::nullopt});
  Made generic = with_cr_and_cup();
  generic.booleans = {0, 0, 0, 0, 0, 0, 1};
  cases.push_back({"a generic type", generic, false, std::nullopt});
  Made magic = with_cr_and_cup();
  magic.magic = 0433;
  cases.push_back({"another magic", magic, false, std::nullopt});
  Made negative = with_cr_and_cup();
  negative.numbers = -3;
  cases.push_back({"a negative size", negative, false, std::nullopt});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<TerminfoEntry> entry = TerminfoEntry::parse(c.made.bytes());
    ASSERT_EQ(entry.has_value(), c.parses);
    if (!entry) continue;
    EXPECT_EQ(entry->string("cup"), c.cup);
    EXPECT_EQ(entry->string("cr"), std::optional<std::string>("\r"));
    EXPECT_EQ(entry->string("home"), std::nullopt);
  }
}

// The extended part: one boolean, one number and two strings (one absent),
// the values in the table ahead of the four names.
TEST(Terminfo, ReadsExtendedCapabilities) {
  Made m = with_cr_and_cup();
  std::string ext;
  for (int v : {1, 1, 2, 2 + 4, 0}) put_short(ext, v);
  ext += '\x01';       // the boolean, set
  ext += '\0';         // to an even offset
  put_short(ext, 7);   // the number
  put_short(ext, -1);  // Se: absent
  put_short(ext, 0);   // Ss: at the start of the values
  const std::string values("\x1b[%p1%d q\0", 10);
  const std::string names("AX\0XN\0Se\0Ss\0", 12);
  for (int offset : {0, 3, 6, 9}) put_short(ext, offset);
  const std::string table = values + names;
  // The table's size is written last: it is known only now.
  ext[8] = char(table.size());
  m.extended = ext + table;

  std::optional<TerminfoEntry> entry = TerminfoEntry::parse(m.bytes());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->string("Ss"), std::optional<std::string>("\x1b[%p1%d q"));
  EXPECT_EQ(entry->string("Se"), std::nullopt);
  EXPECT_TRUE(entry->flag("AX"));
  EXPECT_FALSE(entry->flag("XT"));
  EXPECT_EQ(entry->string("cup"), std::optional<std::string>("\x1b[%i%p1%d;%p2%dH"));

  // Every cut of the entry is refused or read without the extended part;
  // none is read past its end.
  const std::string whole = m.bytes();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::optional<TerminfoEntry> part = TerminfoEntry::parse(whole.substr(0, cut));
    if (part) {
      EXPECT_EQ(part->string("Ss"), std::nullopt) << "cut at " << cut;
    }
  }
}

// ---------------------------------------------------------------------------
// Where the entries are looked for

TEST(Terminfo, LooksWhereTheLibraryLooks) {
  const std::vector<std::string> system = {"/etc/terminfo/x/xterm",       "/etc/terminfo/78/xterm",
                                           "/lib/terminfo/x/xterm",       "/lib/terminfo/78/xterm",
                                           "/usr/share/terminfo/x/xterm", "/usr/share/terminfo/78/xterm"};
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), system.begin(), system.end());
    return first;
  };
  struct Case {
    const char* name;
    const char* term;
    TerminfoEnv env;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"no variables", "xterm", {}, system},
      {"TERMINFO and HOME first",
       "xterm",
       {"/ti", "/home/u", nullptr, true},
       with({"/ti/x/xterm", "/ti/78/xterm", "/home/u/.terminfo/x/xterm", "/home/u/.terminfo/78/xterm"})},
      {"TERMINFO_DIRS, an empty folder standing for the system's",
       "xterm",
       {nullptr, nullptr, "/a::/b", true},
       with({"/a/x/xterm", "/a/78/xterm", system[0], system[1], system[2], system[3], system[4], system[5],
             "/b/x/xterm", "/b/78/xterm"})},
      {"variables not trusted", "xterm", {"/ti", "/home/u", "/a", false}, system},
      {"a name that leaves the folder", "../../etc/passwd", {}, {}},
      {"a name with a slash", "x/term", {}, {}},
      {"dot dot", "..", {}, {}},
      {"empty", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminfo_paths(c.term, c.env), c.paths);
  }
}

}  // namespace
