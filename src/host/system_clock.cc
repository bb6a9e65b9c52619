/*
 * Serves the Clock interface from the host's own time functions through one shared object, made on
 * first use.
 */
#include "host/clock.h"

namespace host {
namespace {

class SystemClock final : public Clock {
 public:
  Moment now() override { return local_now(); }
  // Without `host::` the name would find this method again and recurse.
  long long monotonic_ms() override { return host::monotonic_ms(); }
  void pause_ms(int ms) override { host::pause_ms(ms); }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace host
