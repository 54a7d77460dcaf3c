/*
 * Suspends the awaiting coroutine on a timer kept in its own frame; a zero or negative duration
 * makes no timer.
 */
#include "runtime/sleeper.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vx {

Task<void> TimerSleeper::sleep(Clock::Duration duration) {
  if (duration <= Clock::Duration::zero()) {
    co_return;
  }
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace vx
