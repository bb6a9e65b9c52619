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

// The date and the time of one reading of the clock, so that a stamp never
// joins the date of one moment to the time of another.
struct Moment {
  DateReading date;
  TimeReading time;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Moment now() = 0;
  // Milliseconds on a clock that never steps: for the timing of keys.
  virtual long long monotonic_ms() = 0;
  // Waits about `ms` milliseconds.
  virtual void pause_ms(int ms) = 0;
};

// The host's local date and time, and its own monotonic clock.
Clock& system_clock();

// The local date and time as the host reads them, for system_clock.
Moment local_now();

// The same monotonic clock and pause, for the host layer's own waits.
long long monotonic_ms();
void pause_ms(int ms);

}  // namespace host
