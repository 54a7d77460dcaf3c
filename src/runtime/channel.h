// Bounded multi-producer, single-consumer channels.
//
//   auto [tx, rx] = make_channel<EngineCommand>(runtime, 32);
//   tx.try_send(cmd);                   // any thread; never waits
//   co_await tx.send(cmd);              // a task; waits for room
//   auto next = co_await rx.receive();  // a task; waits for a value
//   auto now = rx.try_receive();        // any thread; never waits
//
// The channel closes for the receiver when the last Sender is gone (values
// already queued are still delivered first), and for senders when the
// Receiver is gone (queued values are dropped). Once the runtime has
// stopped, try_send yields Closed and try_receive nothing. Senders waiting
// for room are served in the order they started waiting.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "runtime/channel_state.h"
#include "runtime/parker.h"
#include "runtime/runtime.h"

namespace vx {

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      release();
      state_ = other.state_;
      add_sender();
    }
    return *this;
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Queues `value` iff there is room and the receiver still exists. Any
  // thread.
  TrySend try_send(T value) {
    TrySend result = TrySend::Closed;
    auto& s = *state_;
    s.runtime.if_running([&] {
      std::lock_guard lock(s.mutex);
      if (s.receiver_gone) {
        return;
      }
      if (s.queue.size() >= s.capacity || !s.senders_waiting.empty()) {
        result = TrySend::Full;
        return;
      }
      s.queue.push_back(std::move(value));
      s.wake_receiver();
      result = TrySend::Sent;
    });
    return result;
  }

  // Waits for room, then queues `value`. Yields false iff the receiver is
  // gone (or the runtime stopped). A cancelled wait ends the awaiting
  // coroutine with asio::error::operation_aborted and queues nothing.
  Task<bool> send(T value) {
    auto state = state_;
    using Waiting = typename detail::ChannelState<T>::WaitingSend;
    std::shared_ptr<Waiting> waiting;
    bool sent = false;
    state->runtime.if_running([&] {
      std::lock_guard lock(state->mutex);
      if (state->receiver_gone) {
        return;
      }
      if (state->queue.size() < state->capacity && state->senders_waiting.empty()) {
        state->queue.push_back(std::move(value));
        state->wake_receiver();
        sent = true;
        return;
      }
      waiting = std::make_shared<Waiting>();
      waiting->parker = std::make_shared<detail::Parker>(state->runtime.executor());
      waiting->value.emplace(std::move(value));
      state->senders_waiting.push_back(waiting);
    });
    if (!waiting) {
      co_return sent;
    }
    co_await waiting->parker->wait();
    {
      std::lock_guard lock(state->mutex);
      if (waiting->done) {
        co_return waiting->delivered;
      }
      auto& list = state->senders_waiting;
      list.erase(std::remove(list.begin(), list.end(), waiting), list.end());
    }
    throw std::system_error(asio::error::operation_aborted);
  }

  // True iff the receiver is gone.
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(const RuntimeHandle&, std::size_t);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void add_sender() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void release() {
    if (!state_) {
      return;
    }
    auto& s = *state_;
    bool last = false;
    {
      std::lock_guard lock(s.mutex);
      last = --s.senders == 0;
      s.senders_gone = last;
    }
    if (last) {
      s.runtime.if_running([&] {
        std::lock_guard lock(s.mutex);
        s.wake_receiver();
      });
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // The next queued value, or nothing when none is queued right now. Any
  // thread.
  std::optional<T> try_receive() {
    std::optional<T> out;
    auto& s = *state_;
    s.runtime.if_running([&] {
      std::lock_guard lock(s.mutex);
      out = take_locked(s);
    });
    return out;
  }

  // Waits for the next value. Yields nothing iff every Sender is gone and
  // the queue is empty (or the runtime stopped). A cancelled wait ends the
  // awaiting coroutine with asio::error::operation_aborted and takes no
  // value. REQUIRES: at most one receive() at a time.
  Task<std::optional<T>> receive() {
    auto state = state_;
    for (;;) {
      std::optional<T> value;
      std::shared_ptr<detail::Parker> parker;
      state->runtime.if_running([&] {
        std::lock_guard lock(state->mutex);
        value = take_locked(*state);
        if (!value && !state->senders_gone) {
          parker = std::make_shared<detail::Parker>(state->runtime.executor());
          state->receiver_waiting = parker;
        }
      });
      if (value || !parker) {
        co_return value;
      }
      if (!co_await parker->wait()) {
        std::lock_guard lock(state->mutex);
        if (state->receiver_waiting == parker) {
          state->receiver_waiting.reset();
        }
        throw std::system_error(asio::error::operation_aborted);
      }
    }
  }

  // True iff every Sender is gone (values may still be queued).
  bool senders_gone() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders_gone;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(const RuntimeHandle&, std::size_t);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  // REQUIRES: s.mutex held.
  static std::optional<T> take_locked(detail::ChannelState<T>& s) {
    if (s.queue.empty()) {
      return std::nullopt;
    }
    std::optional<T> value(std::move(s.queue.front()));
    s.queue.pop_front();
    s.admit_waiting_send();
    return value;
  }

  void release() {
    if (!state_) {
      return;
    }
    auto& s = *state_;
    {
      std::lock_guard lock(s.mutex);
      s.receiver_gone = true;
    }
    s.runtime.if_running([&] {
      std::lock_guard lock(s.mutex);
      s.queue.clear();
      for (auto& send : s.senders_waiting) {
        send->done = true;
        send->parker->wake();
      }
      s.senders_waiting.clear();
    });
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A channel holding at most `capacity` queued values.
// REQUIRES: capacity >= 1.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(const RuntimeHandle& runtime, std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(runtime, capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace vx
