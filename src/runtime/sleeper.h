// Waiting as an injectable dependency, the partner of Clock: code that waits
// for time to pass awaits a Sleeper, so tests can complete the wait with
// ManualClock (manual_clock.h) instead of sleeping.
#pragma once

#include "clock/clock.h"
#include "runtime/runtime.h"

namespace vx {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Completes once `duration` has passed on the sleeper's clock, without
  // blocking a thread; at once for a duration <= 0. A cancelled sleep ends
  // the awaiting coroutine with asio::error::operation_aborted.
  virtual Task<void> sleep(Clock::Duration duration) = 0;
  // Completes once `clock` reads `deadline`. A sleeper that keeps time of
  // its own overrides this, so that time moving between the reading of
  // `clock` and the start of the wait cannot push the deadline back.
  virtual Task<void> sleep_until(const Clock& clock, Clock::TimePoint deadline) {
    return sleep(deadline - clock.now());
  }
};

// Sleeps on an asio timer of the awaiting coroutine's executor.
class TimerSleeper final : public Sleeper {
 public:
  Task<void> sleep(Clock::Duration duration) override;
};

}  // namespace vx
