#include <errno.h>
#include <time.h>

#include "host/clock.h"

namespace host {

Moment local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm t {};
  localtime_r(&now.tv_sec, &t);
  // A leap second reads as the last second of its minute.
  int second = t.tm_sec > 59 ? 59 : t.tm_sec;
  return {{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday}, {t.tm_hour, t.tm_min, second, int(now.tv_nsec / 10000000)}};
}

void pause_ms(int ms) {
  timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

long long monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace host
