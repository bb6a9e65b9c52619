/*
 * Hands out scripted moments in order, keeps repeating the last, and counts the readings.
 */
#include "support/test_run.h"

namespace testing_support {

host::Moment ScriptedClock::now() {
  ++readings;
  if (moments.empty()) return {{1994, 3, 7}, {14, 5, 9, 0}};
  host::Moment m = moments.front();
  if (moments.size() > 1) moments.pop_front();
  return m;
}

}  // namespace testing_support
