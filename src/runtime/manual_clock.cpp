/*
 * Keeps a clock reading that changes only through advance() or, in AutoAdvance mode, through the
 * sleeps themselves. A Held sleep works out its due time, registers a waiter and parks; advance()
 * moves the reading and wakes the waiters that are due. One mutex guards the reading, the sleep
 * history and the waiter list, and it is not held while a coroutine is suspended.
 */
#include "runtime/manual_clock.h"

#include <algorithm>
#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <system_error>

#include "runtime/parker.h"

namespace vx {

struct ManualClock::Waiter {
  Waiter(const asio::any_io_executor& executor, TimePoint end) : due(end), parker(executor) {}

  TimePoint due;
  detail::Parker parker;
};

ManualClock::ManualClock(Mode mode, WallTime wall_start) : mode_(mode), wall_start_(wall_start) {}

ManualClock::~ManualClock() = default;

Clock::TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Clock::WallTime ManualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  // The reading starts at its epoch, so time_since_epoch() is the time moved so far. The cast cuts
  // off any fraction finer than the calendar clock's unit.
  return wall_start_ + std::chrono::duration_cast<WallTime::duration>(now_.time_since_epoch());
}

Task<void> ManualClock::sleep(Duration duration) {
  TimePoint due;
  {
    std::lock_guard lock(mutex_);
    history_.push_back(duration);
    if (duration <= Duration::zero()) {
      co_return;
    }
    if (mode_ == Mode::AutoAdvance) {
      now_ += duration;
      co_return;
    }
    due = now_ + duration;
  }
  co_await wait_for(due);
}

Task<void> ManualClock::sleep_until(const Clock& clock, TimePoint deadline) {
  if (&clock != this) {
    // Another clock's deadline means nothing on this time line, so the base class turns it into a
    // duration, which sleep() then records.
    co_await Sleeper::sleep_until(clock, deadline);
    co_return;
  }
  {
    std::lock_guard lock(mutex_);
    history_.push_back(deadline - now_);
    if (mode_ == Mode::AutoAdvance) {
      // Time never runs backwards here: with the reading at 10 s, a deadline of 7 s records -3 s
      // and leaves the reading at 10 s.
      now_ = std::max(now_, deadline);
      co_return;
    }
  }
  co_await wait_for(deadline);
}

Task<void> ManualClock::wait_for(TimePoint due) {
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor, due);
  {
    std::lock_guard lock(mutex_);
    // The clock may have moved since the caller released the mutex. Checking and registering under
    // one lock leaves no gap in which advance() could miss this waiter.
    if (now_ >= due) {
      co_return;
    }
    waiters_.push_back(waiter);
  }
  // Leaves the list however the wait ends (woken, cancelled, dropped).
  struct Deregister {
    ManualClock* clock;
    Waiter* waiter;
    ~Deregister() {
      std::lock_guard lock(clock->mutex_);
      auto& list = clock->waiters_;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [this](const auto& w) { return w.get() == waiter; }),
                 list.end());
    }
  } deregister{this, waiter.get()};
  if (!co_await waiter->parker.wait()) {
    throw std::system_error(asio::error::operation_aborted);
  }
}

void ManualClock::advance(Duration by) {
  std::vector<std::shared_ptr<Waiter>> due;
  {
    std::lock_guard lock(mutex_);
    now_ += by;
    for (const auto& waiter : waiters_) {
      if (waiter->due <= now_) {
        // The shared reference keeps the Parker alive if its sleep is cancelled and deregisters
        // before the wake below. A waiter due exactly now counts: advancing from 3 s by 2 s wakes
        // one due at 5 s.
        due.push_back(waiter);
      }
    }
  }
  for (const auto& waiter : due) {
    waiter->parker.wake();
  }
}

std::size_t ManualClock::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

std::vector<Clock::Duration> ManualClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return history_;
}

}  // namespace vx
