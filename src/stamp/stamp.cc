#include "stamp/stamp.h"

#include <cstdio>

namespace stamp {

std::string date_text(const host::DateReading& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100, date.year % 10000);
  return text;
}

std::string time_text(const host::TimeReading& time) {
  int hour = time.hour, minute = time.minute, second = time.second;
  if (time.hundredths >= 50 && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      ++hour;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute, second);
  return text;
}

Stamp compose_stamp(host::Clock& clock) {
  // One reading: the date and both times are of the same moment, so no
  // second or day boundary can fall between the pieces.
  const host::Moment now = clock.now();
  const std::string date = date_text(now.date);
  std::string full_time = time_text(now.time);
  std::string month_day = date.substr(0, 6);
  std::string year = date.substr(8, 2);
  std::string short_time = full_time.substr(0, 5);

  Stamp s;
  s.line = month_day + year + " (" + short_time + ") SYSTEM REBOOT AT " + full_time;
  s.line.resize(kLineWidth, ' ');
  s.stars.assign(kLineWidth, '*');
  return s;
}

}  // namespace stamp
