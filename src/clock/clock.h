// Time as an injectable dependency. Everything whose behaviour depends on the
// time (back-off, poll intervals, debouncing, token expiry, the names of
// conflict copies and daily log files) reads a Clock, so tests can drive it
// with ManualClock (runtime/manual_clock.h) instead of sleeping.
#pragma once

#include <chrono>
#include <cstdint>

namespace vx {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  // Monotonic time: intervals, deadlines, quiet periods. Any thread.
  virtual TimePoint now() const = 0;
  // Calendar time, which the user may set back or forward. Any thread.
  virtual WallTime wall_now() const = 0;
};

// Whole seconds since 1970-01-01 UTC, the unit of every stored token expiry;
// 0 for a time before that instant.
std::uint64_t unix_seconds(Clock::WallTime time);
inline std::uint64_t unix_seconds(const Clock& clock) {
  return unix_seconds(clock.wall_now());
}
// The calendar time `seconds` after 1970-01-01 UTC.
inline Clock::WallTime from_unix_seconds(std::uint64_t seconds) {
  return Clock::WallTime(std::chrono::seconds(seconds));
}

// The system's steady and calendar clocks.
class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace vx
