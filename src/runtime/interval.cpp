#include "runtime/interval.h"

namespace vx {

Interval::Interval(const Clock& clock, Sleeper& sleeper, Clock::Duration period)
    : clock_(clock), sleeper_(sleeper), period_(period), next_(clock.now()) {}

Task<void> Interval::tick() {
  if (clock_.now() < next_) {
    // Until the tick's time, not for the time left: the clock may move
    // before the wait starts. A cancelled sleep leaves next_ as it is.
    co_await sleeper_.sleep_until(clock_, next_);
  }
  next_ += period_;
}

}  // namespace vx
