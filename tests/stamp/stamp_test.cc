#include "stamp/stamp.h"

#include <gtest/gtest.h>

#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::ScriptedClock;

TEST(ComposeStamp, GoldenLine) {
  ScriptedClock clock;
  clock.moments = {{{1994, 3, 7}, {14, 5, 9, 0}}};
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

// A clock that moves on at every reading: the stamp is of its first moment
// alone, so no boundary between two readings can split it.
struct MovingClockCase {
  const char* name;
  host::Moment first, next;
  const char* line;
};

TEST(ComposeStamp, TakesDateAndTimeFromOneReading) {
  const MovingClockCase cases[] = {
      {"a second turns",
       {{2026, 3, 7}, {14, 5, 59, 40}},
       {{2026, 3, 7}, {14, 6, 0, 10}},
       "03-07-26 (14:05) SYSTEM REBOOT AT 14:05:59"},
      {"rounded up into the next minute",
       {{2026, 3, 7}, {14, 5, 59, 60}},
       {{2026, 3, 7}, {14, 6, 0, 10}},
       "03-07-26 (14:06) SYSTEM REBOOT AT 14:06:00"},
      {"the year turns",
       {{2026, 12, 31}, {23, 59, 59, 20}},
       {{2027, 1, 1}, {0, 0, 0, 0}},
       "12-31-26 (23:59) SYSTEM REBOOT AT 23:59:59"},
      {"read just after the year turned",
       {{2027, 1, 1}, {0, 0, 0, 0}},
       {{2027, 1, 1}, {0, 0, 0, 30}},
       "01-01-27 (00:00) SYSTEM REBOOT AT 00:00:00"},
      // The last half second of a day rounds to hour 24 of that same day.
      {"the last half second of a day",
       {{2026, 12, 31}, {23, 59, 59, 75}},
       {{2027, 1, 1}, {0, 0, 0, 10}},
       "12-31-26 (24:00) SYSTEM REBOOT AT 24:00:00"},
  };
  for (const MovingClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedClock clock;
    clock.moments = {c.first, c.next, c.next};
    Stamp s = compose_stamp(clock);
    EXPECT_EQ(s.line, c.line + std::string(20, ' '));
    EXPECT_EQ(clock.readings, 1);
  }
}

TEST(ComposeStamp, LastHalfSecondOfTheDayKeepsTheDate) {
  ScriptedClock clock;
  clock.moments = {{{2026, 12, 23}, {23, 59, 59, 75}}};
  EXPECT_EQ(compose_stamp(clock).line.substr(0, 42), "12-23-26 (24:00) SYSTEM REBOOT AT 24:00:00");
}

}  // namespace
}  // namespace stamp
