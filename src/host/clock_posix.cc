#include <errno.h>
#include <time.h>

#include "host/clock.h"

namespace host {
namespace {

struct tm local_now(long* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  if (nanoseconds) *nanoseconds = now.tv_nsec;
  return local;
}

}  // namespace

DateReading local_date() {
  struct tm t = local_now(nullptr);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

TimeReading local_time() {
  long ns = 0;
  struct tm t = local_now(&ns);
  // A leap second reads as the last second of its minute.
  int second = t.tm_sec > 59 ? 59 : t.tm_sec;
  return {t.tm_hour, t.tm_min, second, int(ns / 10000000)};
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
