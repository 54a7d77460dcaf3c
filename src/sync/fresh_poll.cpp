/*
 * Answers from the last poll's age, polling anew only when needed.
 */
#include "sync/fresh_poll.h"

#include "sync/remote_poll.h"

namespace vx {

Task<bool> poll_if_stale(SyncEngine& engine) {
  const auto last = engine.last_poll();
  // With no recorded poll, or one exactly 5 seconds old, it polls again.
  if (last && engine.environment.poll_clock->now() - *last < kFreshPollAge) {
    co_return true;
  }
  co_return co_await poll_remote(engine);
}

}  // namespace vx
