// A one-shot signal: the sender fires it at most once; the receiver learns
// whether it was fired or whether the sender was dropped unfired. Either
// way the receiver's wait ends.
//
//   auto [fire, fired] = make_one_shot(runtime);
//   ... fire.fire();                 // or let `fire` go out of scope
//   bool was_fired = co_await fired.wait();
#pragma once

#include <memory>
#include <utility>

#include "runtime/runtime.h"

namespace vx {

namespace detail {
struct OneShotState;
}

class OneShotReceiver;

class OneShotSender {
 public:
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept;
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  // Dropping an unfired sender ends the receiver's wait with `false`.
  ~OneShotSender();

  // Ends the receiver's wait with `true`. Later calls do nothing.
  void fire();

 private:
  friend std::pair<OneShotSender, OneShotReceiver> make_one_shot(const RuntimeHandle&);
  explicit OneShotSender(std::shared_ptr<detail::OneShotState> state) : state_(std::move(state)) {}
  void complete(bool fired);

  std::shared_ptr<detail::OneShotState> state_;
};

class OneShotReceiver {
 public:
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) noexcept = default;
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;

  // Yields true iff the sender fired, false iff it was dropped unfired.
  // Returns at once when that has already happened. A cancelled wait ends
  // the awaiting coroutine with asio::error::operation_aborted.
  Task<bool> wait() const;

 private:
  friend std::pair<OneShotSender, OneShotReceiver> make_one_shot(const RuntimeHandle&);
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState> state)
      : state_(std::move(state)) {}

  std::shared_ptr<detail::OneShotState> state_;
};

std::pair<OneShotSender, OneShotReceiver> make_one_shot(const RuntimeHandle& runtime);

}  // namespace vx
