#include "stamp/stamp.h"

#include <gtest/gtest.h>

#include "stamp/entry.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::ScriptedClock;

TEST(ComposeStamp, GoldenLine) {
  ScriptedClock clock;
  clock.dates = {{1994, 3, 7}};
  clock.times = {{14, 5, 9, 0}};
  Stamp s = compose_stamp(clock);
  EXPECT_EQ(s.line, "03-07-94 (14:05) SYSTEM REBOOT AT 14:05:09" + std::string(20, ' '));
  EXPECT_EQ(s.stars, std::string(62, '*'));
}

struct RoundCase {
  host::TimeReading time;
  const char* text;
};

TEST(TimeText, RoundsToTheNearestSecond) {
  const RoundCase cases[] = {
      {{14, 5, 9, 49}, "14:05:09"},   {{14, 5, 9, 50}, "14:05:10"},   {{14, 5, 59, 50}, "14:06:00"},
      {{14, 59, 59, 99}, "15:00:00"}, {{23, 59, 59, 50}, "24:00:00"},  // the hour does not wrap
      {{0, 0, 0, 0}, "00:00:00"},
  };
  for (const RoundCase& c : cases) EXPECT_EQ(time_text(c.time), c.text);
}

TEST(ComposeStamp, ReadsTheClockFourTimesAndTheReadingsMayDiffer) {
  ScriptedClock clock;
  // Month and day from the first reading, the year from the second.
  clock.dates = {{1999, 12, 31}, {2000, 1, 1}};
  // Hour and minute from the third reading, the full time from the fourth.
  clock.times = {{23, 59, 59, 40}, {23, 59, 59, 60}};
  Stamp s = compose_stamp(clock);
  EXPECT_EQ(s.line, "12-31-00 (23:59) SYSTEM REBOOT AT 24:00:00" + std::string(20, ' '));
  EXPECT_EQ(s.line.size(), 62u);
}

TEST(ComposeStamp, LastHalfSecondOfTheDayKeepsTheDate) {
  ScriptedClock clock;
  clock.dates = {{2026, 12, 23}};
  clock.times = {{23, 59, 59, 75}};
  EXPECT_EQ(compose_stamp(clock).line.substr(0, 42), "12-23-26 (24:00) SYSTEM REBOOT AT 24:00:00");
}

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

}  // namespace
}  // namespace stamp
