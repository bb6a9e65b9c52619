#include "support/test_run.h"

namespace testing_support {

host::DateReading ScriptedClock::date() {
  if (dates.empty()) return {1994, 3, 7};
  host::DateReading d = dates.front();
  if (dates.size() > 1) dates.pop_front();
  return d;
}

host::TimeReading ScriptedClock::time() {
  if (times.empty()) return {14, 5, 9, 0};
  host::TimeReading t = times.front();
  if (times.size() > 1) times.pop_front();
  return t;
}

}  // namespace testing_support
