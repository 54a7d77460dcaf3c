// ManualClock: a Clock and Sleeper for tests. Time moves only when the test
// says so, so schedules are checked exactly and without sleeping. Its
// calendar time starts where the test puts it and moves with the clock.
//
// Two modes:
//   Held          sleeps wait until advance() moves the clock past their end.
//   AutoAdvance   each sleep moves the clock forward by its duration and
//                 completes at once (for code that only sleeps between
//                 attempts, such as retry loops).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/sleeper.h"

namespace vx {

class ManualClock final : public Clock, public Sleeper {
 public:
  enum class Mode { Held, AutoAdvance };

  explicit ManualClock(Mode mode = Mode::Held, WallTime wall_start = WallTime());
  ~ManualClock() override;

  TimePoint now() const override;
  WallTime wall_now() const override;
  Task<void> sleep(Duration duration) override;
  // Exact when `clock` is this one: the wait ends at `deadline` however far
  // the clock moved since the caller read it.
  Task<void> sleep_until(const Clock& clock, TimePoint deadline) override;

  // Moves the clock forward and completes every sleep whose end is reached.
  void advance(Duration by);
  // Sleeps currently waiting (Held mode).
  std::size_t waiting() const;
  // The duration of every sleep requested so far, in order.
  std::vector<Duration> sleeps() const;

 private:
  struct Waiter;

  // Parks until the clock reaches `due` (Held mode).
  Task<void> wait_for(TimePoint due);

  mutable std::mutex mutex_;
  Mode mode_;
  WallTime wall_start_;
  TimePoint now_;
  std::vector<Duration> history_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace vx
