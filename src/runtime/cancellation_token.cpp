#include "runtime/cancellation_token.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <system_error>

#include "runtime/signal_channel.h"

namespace vx {

// Waiters wait to receive from a channel nobody ever sends on; closing it
// wakes all of them at once, and every later wait finds it closed.
struct CancellationToken::State {
  explicit State(const RuntimeHandle& rt) : runtime(rt), closed_on_cancel(rt.executor(), 0) {}

  RuntimeHandle runtime;  // keeps the channel's scheduler alive
  std::atomic<bool> cancelled{false};
  detail::SignalChannel closed_on_cancel;
};

CancellationToken::CancellationToken(const RuntimeHandle& runtime)
    : state_(std::make_shared<State>(runtime)) {}

void CancellationToken::cancel() const {
  if (!state_->cancelled.exchange(true)) {
    state_->runtime.if_running([&] { state_->closed_on_cancel.close(); });
  }
}

bool CancellationToken::is_cancelled() const {
  return state_->cancelled.load();
}

Task<void> CancellationToken::wait() const {
  auto state = state_;
  if (state->cancelled.load()) {
    co_return;
  }
  auto [ec, unused] = co_await state->closed_on_cancel.async_receive(
      asio::experimental::as_tuple(asio::use_awaitable));
  if (ec == asio::error::operation_aborted) {
    throw std::system_error(ec);  // this wait was cancelled, not the token
  }
}

}  // namespace vx
