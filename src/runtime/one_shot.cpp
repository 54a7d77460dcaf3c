/*
 * Sender and receiver share one state that holds an atomic outcome and a channel on which nothing
 * is sent. The sender settles the outcome first and then closes the channel, so a receiver woken
 * by the close reads a final answer. A receiver that finds the outcome settled skips the channel.
 */
#include "runtime/one_shot.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <system_error>

#include "runtime/signal_channel.h"

namespace vx {
namespace detail {

// As CancellationToken: closing a channel nobody sends on wakes every
// waiter; `outcome` says why.
struct OneShotState {
  explicit OneShotState(const RuntimeHandle& rt) : runtime(rt), closed_on_end(rt.executor(), 0) {}

  enum Outcome : int { kPending, kDropped, kFired };

  RuntimeHandle runtime;
  std::atomic<int> outcome{kPending};
  detail::SignalChannel closed_on_end;
};

}  // namespace detail

OneShotSender& OneShotSender::operator=(OneShotSender&& other) noexcept {
  if (this != &other) {
    // Assigning over a sender drops the signal it held, so that signal's receiver gets false
    // unless it was already fired.
    complete(false);
    state_ = std::move(other.state_);
  }
  return *this;
}

OneShotSender::~OneShotSender() {
  complete(false);
}

void OneShotSender::fire() {
  complete(true);
}

void OneShotSender::complete(bool fired) {
  if (!state_) {
    return;
  }
  int expected = detail::OneShotState::kPending;
  const int outcome = fired ? detail::OneShotState::kFired : detail::OneShotState::kDropped;
  // Only the first change from kPending wins, so the destructor that runs after fire() leaves
  // kFired in place.
  if (state_->outcome.compare_exchange_strong(expected, outcome)) {
    state_->runtime.if_running([&] { state_->closed_on_end.close(); });
  }
}

Task<bool> OneShotReceiver::wait() const {
  auto state = state_;
  if (state->outcome.load() == detail::OneShotState::kPending) {
    auto [ec, unused] = co_await state->closed_on_end.async_receive(
        asio::experimental::as_tuple(asio::use_awaitable));
    // A close arrives as a different error code, so this one means that the wait itself was
    // cancelled.
    if (ec == asio::error::operation_aborted) {
      throw std::system_error(ec);
    }
  }
  co_return state->outcome.load() == detail::OneShotState::kFired;
}

std::pair<OneShotSender, OneShotReceiver> make_one_shot(const RuntimeHandle& runtime) {
  auto state = std::make_shared<detail::OneShotState>(runtime);
  return {OneShotSender(state), OneShotReceiver(state)};
}

}  // namespace vx
