/*
 * Draws one randomised retry delay from the current interval, then grows that interval for the
 * next call.
 */
#include "api/retry_backoff.h"

#include <cstdint>

namespace vx {

RetryBackoff::Duration RetryBackoff::next_delay(RandomSource& random) {
  const double interval = static_cast<double>(interval_.count());
  const double low = interval * (1.0 - kRandomisation);
  const double high = interval * (1.0 + kRandomisation);
  const double delay = low + random.next_unit() * (high - low + 1.0);

  const double max_interval = static_cast<double>(kMaxInterval.count());
  // Compared before multiplying: 9 s grows to 13.5 s, while 10 s or more goes straight to 15 s.
  if (interval >= max_interval / kMultiplier) {
    interval_ = kMaxInterval;
  } else {
    interval_ = Duration(static_cast<std::int64_t>(interval * kMultiplier));
  }
  return Duration(static_cast<std::int64_t>(delay));
}

}  // namespace vx
