// Interval: a periodic tick on an injected clock. The first tick is due at
// once; later ticks are due every `period` after the first. Ticks missed
// while the owner was busy are delivered one after another without waiting
// (burst catch-up).
#pragma once

#include "runtime/sleeper.h"

namespace vx {

class Interval {
 public:
  // REQUIRES: period > 0; clock and sleeper outlive the Interval.
  Interval(const Clock& clock, Sleeper& sleeper, Clock::Duration period);

  // Completes when the next tick is due. A cancelled wait loses no tick: the
  // next call waits for the same tick.
  Task<void> tick();

 private:
  const Clock& clock_;
  Sleeper& sleeper_;
  Clock::Duration period_;
  Clock::TimePoint next_;
};

}  // namespace vx
