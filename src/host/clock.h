// The clock seam: the date and the time of day, as the system reads them.
#pragma once

namespace host {

struct DateReading {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
};

struct TimeReading {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateReading date() = 0;
  virtual TimeReading time() = 0;
};

// The host's local date and time.
Clock& system_clock();

// Milliseconds on a clock that never steps; for key timing only.
long long monotonic_ms();

// Waits about `ms` milliseconds.
void pause_ms(int ms);

}  // namespace host
