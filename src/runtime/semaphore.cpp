/*
 * Counts free permits and queues waiters in one shared state, guarded by a mutex. acquire() takes
 * a free permit or parks in the queue, and destroying a Permit hands it to the front waiter or
 * raises the count. Each Permit shares ownership of the state, so it may outlive the semaphore it
 * came from.
 */
#include "runtime/semaphore.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <system_error>

#include "runtime/parker.h"

namespace vx {

// A released permit goes straight to the longest waiter, so waiters are
// served in order and a cancelled waiter never strands a permit.
struct AsyncSemaphore::Permit::State {
  struct Waiter {
    std::shared_ptr<detail::Parker> parker;
    // Set under the mutex as the waiter leaves the queue; this flag, not the outcome of the park,
    // decides who owns the permit.
    bool granted = false;
  };

  State(const RuntimeHandle& rt, std::size_t permits) : runtime(rt), free(permits) {}

  // REQUIRES: mutex held.
  void give_back() {
    if (waiters.empty()) {
      ++free;
      return;
    }
    auto next = std::move(waiters.front());
    waiters.pop_front();
    // The free count stays as it is, because the permit changes hands directly: with none free and
    // one waiter, a release leaves it at 0.
    next->granted = true;
    next->parker->wake();
  }

  RuntimeHandle runtime;
  std::mutex mutex;
  std::size_t free;
  std::deque<std::shared_ptr<Waiter>> waiters;
};

AsyncSemaphore::Permit::Permit(Permit&& other) noexcept : state_(std::move(other.state_)) {}

AsyncSemaphore::Permit& AsyncSemaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    // Takes over the permit held so far and gives it back at the end of this block, once the new
    // one is in place.
    Permit old(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

AsyncSemaphore::Permit::~Permit() {
  if (state_) {
    auto& s = *state_;
    s.runtime.if_running([&] {
      std::lock_guard lock(s.mutex);
      s.give_back();
    });
  }
}

AsyncSemaphore::AsyncSemaphore(const RuntimeHandle& runtime, std::size_t permits)
    : state_(std::make_shared<Permit::State>(runtime, permits)) {}

Task<AsyncSemaphore::Permit> AsyncSemaphore::acquire() const {
  auto state = state_;
  std::shared_ptr<Permit::State::Waiter> waiter;
  bool taken = false;
  // On a stopped runtime the action does not run, so neither a permit nor a waiter is set and the
  // call ends in the throw below.
  state->runtime.if_running([&] {
    std::lock_guard lock(state->mutex);
    if (state->free > 0 && state->waiters.empty()) {
      --state->free;
      taken = true;
      return;
    }
    waiter = std::make_shared<Permit::State::Waiter>();
    waiter->parker = std::make_shared<detail::Parker>(state->runtime.executor());
    state->waiters.push_back(waiter);
  });
  if (taken) {
    co_return Permit(state);
  }
  if (waiter) {
    // The result is ignored because a grant and a cancellation can cross; the flag read under the
    // mutex settles it.
    co_await waiter->parker->wait();
    std::lock_guard lock(state->mutex);
    if (waiter->granted) {
      co_return Permit(state);  // granted even if cancelled meanwhile: the Permit gives it back
    }
    auto& list = state->waiters;
    // Reached only without a grant, so the waiter may still be queued and a later release would
    // waste its permit on it.
    list.erase(std::remove(list.begin(), list.end(), waiter), list.end());
  }
  throw std::system_error(asio::error::operation_aborted);
}

std::optional<AsyncSemaphore::Permit> AsyncSemaphore::try_acquire() const {
  bool taken = false;
  state_->runtime.if_running([&] {
    std::lock_guard lock(state_->mutex);
    if (state_->free > 0 && state_->waiters.empty()) {
      --state_->free;
      taken = true;
    }
  });
  if (!taken) {
    return std::nullopt;
  }
  return Permit(state_);
}

std::size_t AsyncSemaphore::available() const {
  std::lock_guard lock(state_->mutex);
  return state_->free;
}

}  // namespace vx
