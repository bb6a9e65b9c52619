/*
 * Fixes deadlines on the monotonic clock at first use, while they are still negative.
 */
#include <algorithm>

#include "host/clock.h"
#include "host/file_system.h"

namespace host {

long long wait_left(long long& deadline, WaitLimit& limit) {
  long long now = monotonic_ms();
  if (limit.ends_at < 0) limit.ends_at = now + limit.total_ms;
  // With each_ms 500 and 200 ms left overall, this gives now + 200.
  if (deadline < 0) deadline = std::min(now + limit.each_ms, limit.ends_at);
  return deadline - now;
}

bool out_of_time(WaitLimit& limit) {
  long long now = monotonic_ms();
  if (limit.ends_at < 0) limit.ends_at = now + limit.total_ms;
  return now >= limit.ends_at;
}

}  // namespace host
