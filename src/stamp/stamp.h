// The reboot stamp: a 62-character stamp line with the date and time, and a
// line of 62 stars. Built from the clock; no other I/O.
#pragma once

#include <string>

#include "host/clock.h"

namespace stamp {

inline constexpr int kLineWidth = 62;

struct Stamp {
  std::string line;  // "MM-DD-YY (HH:MM) SYSTEM REBOOT AT HH:MM:SS" and spaces
  std::string stars;
};

// "MM-DD-YYYY", as the system's date reads.
std::string date_text(const host::DateReading& date);
// "HH:MM:SS", rounded to the nearest second. The carry runs into the hour,
// which is not wrapped: the last half second of a day reads 24:00:00.
std::string time_text(const host::TimeReading& time);

// Reads the clock once: the date, the short time and the full time are all
// of that one moment (the full time rounded, and the short time its first
// five characters, so the two always agree).
Stamp compose_stamp(host::Clock& clock);

}  // namespace stamp
