// The screen and the keys in the user's locale, on a pseudo-terminal: each
// code page 437 cell is shown in the locale's character set or as `?`, no
// byte of a record can act on the terminal, and typed characters become
// their code page 437 bytes.
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/keyboard.h"
#include "support/pty.h"
#include "support/test_run.h"

namespace console {
namespace {

using testing_support::TerminalRun;

// A Latin-1 locale compiled into a scratch folder, where the system has the
// sources for it (Debian package locales), removed at the end.
struct Latin1Locale {
  std::string dir;
  bool made = false;
  Latin1Locale() {
    dir = (std::filesystem::temp_directory_path() / ("tolvarin-locale-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string command = "localedef -i en_US -f ISO-8859-1 " + dir + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    made = std::system(command.c_str()) == 0;
  }
  ~Latin1Locale() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// Its folder, or empty when it cannot be made.
std::string latin1_locale_path() {
  static const Latin1Locale locale;
  return locale.made ? locale.dir : "";
}

// The locale of the character type for one test, and back at its end.
class ScopedLocale {
 public:
  ScopedLocale(const char* name, const std::string& locpath) : before_(setlocale(LC_CTYPE, nullptr)) {
    if (!locpath.empty()) setenv("LOCPATH", locpath.c_str(), 1);
    ok_ = setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedLocale() {
    setlocale(LC_CTYPE, before_.c_str());
    unsetenv("LOCPATH");
  }
  bool ok() const { return ok_; }

 private:
  std::string before_;
  bool ok_ = false;
};

struct LocaleCase {
  const char* name;
  const char* locale;
  bool needs_latin1;
  // How "A", é (82h), ─ (C4h), ¢ (9Bh) and ☺ (01h) are shown.
  std::string shown;
  std::string typed;     // a key as the terminal sends it
  std::string key_text;  // what the run takes it as; empty: dropped
};

const LocaleCase kCases[] = {
    {"UTF-8", "C.UTF-8", false, "A\u00e9\u2500\u00a2\u263a", "\u00e9", "\x82"},
    {"C", "C", false, "A????", "\xe9", ""},
    {"Latin-1", "en_US.ISO-8859-1", true, "A\xe9?\xa2?", "\xe9", "\x82"},
};

TEST(Locale, CellsShowInTheLocalesSetAndKeysComeBackAsCodePage437) {
  for (const LocaleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string locpath = c.needs_latin1 ? latin1_locale_path() : "";
    if (c.needs_latin1 && locpath.empty()) {
      std::printf("skipped %s: localedef cannot make a Latin-1 locale here\n", c.name);
      continue;
    }
    ScopedLocale locale(c.locale, locpath);
    ASSERT_TRUE(locale.ok());
    TerminalRun t;
    std::string drawn;
    ASSERT_TRUE(t.pty().settle(drawn));
    print_text(t.run(), "A\x82\xc4\x9b\x01");
    flush_screen(t.run());
    ASSERT_TRUE(t.pty().settle(drawn));
    EXPECT_NE(drawn.find(c.shown), std::string::npos) << drawn;
    if (std::string(c.locale) != "C.UTF-8") {
      for (unsigned char byte : drawn)
        EXPECT_FALSE(byte >= 0x80 && byte <= 0x9f) << "a C1 control reached the terminal";
    }
    // A key behind the typed one shows that a dropped key is gone.
    t.pty().type(c.typed + "x");
    std::string first(1, wait_key(t.run()));
    EXPECT_EQ(first, c.key_text.empty() ? "x" : c.key_text);
  }
}

}  // namespace
}  // namespace console
