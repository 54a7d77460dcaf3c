// Time as an injectable dependency: everything whose behaviour is defined by
// time (retry back-off, poll intervals, token expiry, debouncing) reads a
// Clock and waits with a Sleeper, so tests can drive it with ManualClock
// (manual_clock.h) instead of sleeping.
#pragma once

#include <chrono>

#include "runtime/runtime.h"

namespace vx {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  // Monotonic time. Any thread.
  virtual TimePoint now() const = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Completes once `duration` has passed on the sleeper's clock, without
  // blocking a thread; at once for a duration <= 0. A cancelled sleep ends
  // the awaiting coroutine with asio::error::operation_aborted.
  virtual Task<void> sleep(Clock::Duration duration) = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Sleeps on an asio timer of the awaiting coroutine's executor.
class TimerSleeper final : public Sleeper {
 public:
  Task<void> sleep(Clock::Duration duration) override;
};

}  // namespace vx
