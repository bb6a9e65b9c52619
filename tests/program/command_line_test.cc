#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace program {
namespace {

struct CommandCase {
  const char* text;
  bool setup;
};

TEST(CommandLine, ChoosesTheMode) {
  const CommandCase cases[] = {
      {"/SET", true}, {"/set", true},   {"  /Set", true}, {"/SET ", false},
      {"", false},    {"/SETX", false}, {"SET", false},   {"/S E T", false},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(is_setup_option(c.text), c.setup) << '"' << c.text << '"';
}

TEST(CommandLine, KeepsTrailingBlanksAndUpperCasesLettersOnly) {
  EXPECT_EQ(normalize_command_line("  abc \x82 "), "ABC \x82 ");
}

// The help and the version as GNU programs give them: a usage line first and
// lines that fit an 80-column terminal; the version with its copyright and
// licence.
TEST(OperatorTools, HelpAndVersionTextsFollowTheGnuConventions) {
  constexpr size_t kMaxColumns = 79;
  EXPECT_EQ(usage_text().rfind("Usage: tolvarin [/SET | --check | --help | --version]\n", 0), 0u) << usage_text();
  for (const std::string& text : {usage_text(), version_text()}) {
    ASSERT_EQ(text.back(), '\n');
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), kMaxColumns) << line;
  }
  std::stringstream version(version_text());
  std::string name, copyright, licence;
  std::getline(version, name);
  std::getline(version, copyright);
  std::getline(version, licence);
  EXPECT_EQ(name, "tolvarin " TOLVARIN_VERSION);
  EXPECT_EQ(copyright.rfind("Copyright (C) ", 0), 0u) << copyright;
  EXPECT_EQ(licence.rfind("License MIT", 0), 0u) << licence;
}

}  // namespace
}  // namespace program
