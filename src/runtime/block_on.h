// block_on: lets a plain thread (main during start-up, the engine thread,
// the token-refresh thread, platform callback threads) run a task on the
// runtime and wait for its result.
#pragma once

#include <asio/co_spawn.hpp>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/runtime.h"

namespace vx {
namespace detail {

// The rendezvous between a blocked thread and the task it waits for.
class BlockOnWait {
 public:
  // Registers with the runtime so that its destruction wakes the waiter.
  explicit BlockOnWait(const RuntimeHandle& runtime);
  ~BlockOnWait();
  BlockOnWait(const BlockOnWait&) = delete;
  BlockOnWait& operator=(const BlockOnWait&) = delete;

  // The task can no longer deliver a value: it finished, it failed (the
  // exception is logged here), or it was dropped with the runtime.
  void finish(std::exception_ptr failure);
  // The runtime's workers are gone.
  void runtime_stopped();
  // Blocks until finish() or runtime_stopped() has been called.
  void wait();

 private:
  std::weak_ptr<RuntimeState> runtime_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
};

// co_spawn completion handler; finishes the wait also when it is destroyed
// without being called (the runtime dropped the task).
class BlockOnHandler {
 public:
  explicit BlockOnHandler(std::shared_ptr<BlockOnWait> wait) : wait_(std::move(wait)) {}
  BlockOnHandler(BlockOnHandler&&) noexcept = default;
  BlockOnHandler& operator=(BlockOnHandler&&) noexcept = default;
  ~BlockOnHandler() {
    if (wait_) {
      wait_->finish(nullptr);
    }
  }
  void operator()(std::exception_ptr failure) { std::exchange(wait_, nullptr)->finish(failure); }

 private:
  std::shared_ptr<BlockOnWait> wait_;
};

template <class T>
Task<void> run_into(std::shared_ptr<std::optional<T>> out, Task<T> task) {
  out->emplace(co_await std::move(task));
}

// Aborts with a message when called on one of `runtime`'s worker threads.
void assert_not_on_worker(const RuntimeHandle& runtime);
void spawn_for_block_on(const RuntimeHandle& runtime, Task<void> task,
                        std::shared_ptr<BlockOnWait> wait);

}  // namespace detail

// Runs `task` on the runtime's workers and blocks the calling thread until
// it ends. Returns its value, or nothing when the task did not deliver one:
// the runtime stopped first, or the task ended by an exception (logged).
// REQUIRES: not called on a runtime worker thread (that would starve the
// workers); everything `task` refers to outlives the call.
template <class T>
std::optional<T> block_on(const RuntimeHandle& runtime, Task<T> task) {
  detail::assert_not_on_worker(runtime);
  auto out = std::make_shared<std::optional<T>>();
  auto wait = std::make_shared<detail::BlockOnWait>(runtime);
  detail::spawn_for_block_on(runtime, detail::run_into<T>(out, std::move(task)), wait);
  wait->wait();
  return std::move(*out);
}

// As above for a task without a value: true iff it ran to its end.
bool block_on(const RuntimeHandle& runtime, Task<void> task);

}  // namespace vx
