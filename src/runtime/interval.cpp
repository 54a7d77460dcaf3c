#include "runtime/interval.h"

namespace vx {

Interval::Interval(const Clock& clock, Sleeper& sleeper, Clock::Duration period)
    : clock_(clock), sleeper_(sleeper), period_(period), next_(clock.now()) {}

Task<void> Interval::tick() {
  const auto now = clock_.now();
  if (now < next_) {
    co_await sleeper_.sleep(next_ - now);  // a cancelled sleep leaves next_ as it is
  }
  next_ += period_;
}

}  // namespace vx
