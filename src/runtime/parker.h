// Internal: one parked coroutine, woken at most once from any thread.
//
// Channels and the semaphore keep their own state under a mutex and use a
// fresh Parker for every wait. A Parker is never reused, so the Asio 1.22
// fault where cancelling a waiting receive leaves a buffered channel stuck
// as "full" cannot reach them.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include "runtime/runtime.h"
#include "runtime/signal_channel.h"

namespace vx::detail {

class Parker {
 public:
  explicit Parker(const asio::any_io_executor& executor) : wake_(executor, 1) {}

  // Wakes the waiter (or lets its wait end at once). Any thread.
  // REQUIRES: inside RuntimeHandle::if_running of the parker's runtime.
  void wake() { wake_.try_send(asio::error_code{}, true); }

  // Yields true when woken, false when the wait was cancelled.
  Task<bool> wait() {
    auto [ec, unused] =
        co_await wake_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    co_return !ec;
  }

 private:
  SignalChannel wake_;
};

}  // namespace vx::detail
