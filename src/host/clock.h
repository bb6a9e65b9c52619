// The clock seam: the date and the time of day, as the system reads them,
// and the monotonic time that key timing and pauses go by.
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
  // Milliseconds on a clock that never steps: for the timing of keys.
  virtual long long monotonic_ms() = 0;
  // Waits about `ms` milliseconds.
  virtual void pause_ms(int ms) = 0;
};

// The host's local date and time, and its own monotonic clock.
Clock& system_clock();

// The local date and time as the host reads them, for system_clock.
DateReading local_date();
TimeReading local_time();

// The same monotonic clock and pause, for the host layer's own waits.
long long monotonic_ms();
void pause_ms(int ms);

}  // namespace host
