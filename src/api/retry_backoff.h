// The back-off schedule of ApiClient::with_retry: 500 ms first interval,
// multiplier 1.5, randomisation factor 0.5, 15 s largest interval, 60 s
// budget for the whole call.
#pragma once

#include <chrono>

#include "runtime/random_source.h"

namespace vx {

class RetryBackoff {
 public:
  using Duration = std::chrono::nanoseconds;

  static constexpr Duration kFirstInterval = std::chrono::milliseconds(500);
  static constexpr double kMultiplier = 1.5;
  static constexpr double kRandomisation = 0.5;
  static constexpr Duration kMaxInterval = std::chrono::seconds(15);
  static constexpr Duration kBudget = std::chrono::seconds(60);

  // The current interval I (starts at kFirstInterval).
  Duration interval() const { return interval_; }

  // The delay before the next attempt, drawn uniformly between I/2 and 3I/2
  // from `random` (53 bits); then grows I: to kMaxInterval once I >= 10 s,
  // otherwise to I * 1.5.
  Duration next_delay(RandomSource& random);

 private:
  Duration interval_ = kFirstInterval;
};

}  // namespace vx
