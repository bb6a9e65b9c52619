// The cursor moves the renderer is given: put together from their terminfo
// strings when first asked for, they must be what the terminfo library
// makes of the same strings, for every terminal description installed.
#include "host/terminal_moves.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/caps_terminal.h"

// Last: <term.h> defines many short lower-case macros.
#include <curses.h>
#include <term.h>

namespace host {
namespace {

// The names of the terminal descriptions installed, where the library
// looks for them.
std::set<std::string> installed_types() {
  std::vector<std::string> dirs = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const char* own = std::getenv("TERMINFO")) dirs.emplace_back(own);
  std::set<std::string> names;
  for (const std::string& dir : dirs) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file()) names.insert(it->path().filename().string());
  }
  return names;
}

const char* kParameterCaps[] = {"cup", "cuu", "cud", "cuf", "cub"};

// Each parameter string the installed descriptions hold, by capability,
// with one type that holds it.
std::map<std::string, std::map<std::string, std::string>> installed_strings() {
  std::map<std::string, std::map<std::string, std::string>> strings;
  for (const std::string& type : installed_types()) {
    int err = 0;
    if (setupterm(const_cast<char*>(type.c_str()), -1, &err) != OK) {
      // A type the library refuses (a generic or hardcopy one) may still be
      // loaded.
      if (cur_term) del_curterm(cur_term);
      continue;
    }
    for (const char* name : kParameterCaps) {
      char* value = tigetstr(const_cast<char*>(name));
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      if (value != nullptr && value != reinterpret_cast<char*>(-1)) strings[name].emplace(value, type);
    }
    del_curterm(cur_term);
  }
  return strings;
}

std::string library_expansion(const std::string& cap, int p1, int p2) {
  const char* text = tiparm(cap.c_str(), p1, p2);
  return text ? without_delays(text) : std::string();
}

TEST(TerminalMoves, EveryInstalledParameterStringExpandsAsTheLibraryDoes) {
  auto strings = installed_strings();
  ASSERT_FALSE(strings["cup"].empty()) << "no terminal descriptions installed (ncurses-base)";
  RecordProperty("cup_strings", std::to_string(strings["cup"].size()));
  for (const auto& [cap, type] : strings["cup"])
    for (int r = 0; r < kDrawnRows; ++r)
      for (int c = 0; c < kDrawnCols; ++c)
        ASSERT_EQ(expand_parameters(cap, r, c), library_expansion(cap, r, c))
            << type << " cup, row " << r << ", column " << c;
  for (const char* name : {"cuu", "cud", "cuf", "cub"})
    for (const auto& [cap, type] : strings[name])
      for (int n = 1; n <= kDrawnCols; ++n)
        ASSERT_EQ(expand_parameters(cap, n), library_expansion(cap, n, 0)) << type << " " << name << " " << n;
}

// The parts of the language that no installed description may use, each
// against what the library makes of it.
struct LanguageCase {
  const char* name;
  const char* cap;
  int p1;
  int p2;
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

const LanguageCase kLanguage[] = {
    {"a character, 0 as 80h", "%p1%c%p2%c", 0, 65},
    {"a character plus an offset", "\x1bY%p1%' '%+%c%p2%' '%+%c", 3, 70},
    {"constants and arithmetic", "%p1%{10}%*%p2%+%{3}%-%{4}%/%{7}%m%d", 12, 5},
    {"division by zero gives 0", "%p1%{0}%/%d,%p1%{0}%m%d", 9, 0},
    {"bit operations", "%p1%{6}%&%d %p1%{6}%|%d %p1%{6}%^%d %p1%~%d", 12, 0},
    {"comparisons and logic", "%p1%p2%>%d%p1%p2%<%d%p1%p2%=%d%p1%p2%A%d%p1%{0}%O%d%p1%!%d", 3, 2},
    {"if, then, else", "%?%p1%{5}%<%tlow%ehigh%;", 3, 0},
    {"else if", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", 2, 0},
    {"a nested condition skipped", "%?%p1%t%?%p2%tA%eB%;%eC%;", 0, 1},
    {"printf widths, flags and bases", "%p1%3d|%p1%:-3d|%p1%03d|%{8}%o|%{255}%x|%{255}%X|%{255}%#x", 7, 0},
    {"variables", "%p1%Pa%p2%Pz%gz%ga%+%d", 4, 5},
    {"%i on both parameters", "%i%p1%d;%p2%d", 0, 9},
    {"a percent sign and delays", "100%%$<5/>x$<2*>", 0, 0},
    {"an empty stack pops 0", "%d%+%d", 0, 0},
};

class TerminfoLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(TerminfoLanguage, ExpandsAsTheLibraryDoes) {
  const LanguageCase& c = GetParam();
  EXPECT_EQ(expand_parameters(c.cap, c.p1, c.p2), library_expansion(c.cap, c.p1, c.p2));
}

INSTANTIATE_TEST_SUITE_P(Language, TerminfoLanguage, ::testing::ValuesIn(kLanguage), [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

TEST(TerminalMoves, TheTopLeftTakesTheShorterHome) {
  TerminalMoves moves("\x1b[%i%p1%d;%p2%dH", "\x1b[H", {"", "", "", ""});
  EXPECT_EQ(moves.to(1, 1), "\x1b[H");
  EXPECT_EQ(moves.to(1, 2), "\x1b[1;2H");
  EXPECT_EQ(moves.to(25, 80), "\x1b[25;80H");
  EXPECT_EQ(moves.by(Direction::kRight, 3), "") << "a step the terminal has none of";
}

// A type's moves as the program reads them, with the steps the type has.
TEST(TerminalMoves, ATypeReadsAsItsDescriptionSays) {
  TerminalCaps caps = testing_support::caps_of_type("vt100");
  ASSERT_TRUE(caps.moves.addressable());
  EXPECT_EQ(caps.moves.to(1, 1), "\x1b[H");
  EXPECT_EQ(caps.moves.to(3, 60), "\x1b[3;60H");
  EXPECT_EQ(caps.moves.by(Direction::kDown, 2), "\x1b[2B");
  EXPECT_EQ(caps.moves.by(Direction::kLeft, 4), "\x1b[4D");
}

}  // namespace
}  // namespace host
