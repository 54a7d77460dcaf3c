// Internal: what the two ends of a channel (channel.h) share. Every field
// is guarded by `mutex`; wake-ups go through single-use Parkers.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/parker.h"
#include "runtime/runtime.h"

namespace vx {

enum class TrySend { Sent, Full, Closed };

namespace detail {

template <class T>
struct ChannelState {
  struct WaitingSend {
    std::shared_ptr<Parker> parker;
    std::optional<T> value;
    bool done = false;  // the value left the waiter (queued, or dropped on close)
    bool delivered = false;
  };

  ChannelState(const RuntimeHandle& rt, std::size_t cap) : runtime(rt), capacity(cap) {}

  // REQUIRES: mutex held. Moves the longest-waiting send into the queue.
  void admit_waiting_send() {
    if (senders_waiting.empty() || queue.size() >= capacity) {
      return;
    }
    auto send = std::move(senders_waiting.front());
    senders_waiting.pop_front();
    queue.push_back(std::move(*send->value));
    send->value.reset();
    send->done = true;
    send->delivered = true;
    send->parker->wake();
  }
  // REQUIRES: mutex held.
  void wake_receiver() {
    if (receiver_waiting) {
      std::exchange(receiver_waiting, nullptr)->wake();
    }
  }

  RuntimeHandle runtime;
  const std::size_t capacity;
  std::mutex mutex;
  std::deque<T> queue;
  std::shared_ptr<Parker> receiver_waiting;
  std::deque<std::shared_ptr<WaitingSend>> senders_waiting;
  std::size_t senders = 1;
  bool senders_gone = false;
  bool receiver_gone = false;
};

}  // namespace detail

}  // namespace vx
