#include "host/clock.h"

namespace host {
namespace {

class SystemClock final : public Clock {
 public:
  DateReading date() override { return local_date(); }
  TimeReading time() override { return local_time(); }
  long long monotonic_ms() override { return host::monotonic_ms(); }
  void pause_ms(int ms) override { host::pause_ms(ms); }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace host
