/*
 * Blocks a plain thread until a task on the runtime ends. A BlockOnWait registers itself in the
 * runtime's state, the task is spawned with a handler that finishes that wait, and the thread
 * sleeps until the done flag is set. Completion, failure and a stopped runtime set the same flag,
 * so waking up alone does not mean success.
 */
#include "runtime/block_on.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "log/log.h"
#include "runtime/runtime_state.h"

namespace vx {

struct RuntimeAccess {
  static const std::shared_ptr<detail::RuntimeState>& state(const RuntimeHandle& handle) {
    return handle.state_;
  }
};

namespace detail {

BlockOnWait::BlockOnWait(const RuntimeHandle& runtime) {
  const auto& state = RuntimeAccess::state(runtime);
  // Kept weakly, so the wait does not prolong the state's life; the destructor skips deregistering
  // once it is gone.
  runtime_ = state;
  std::lock_guard lock(state->wait_mutex);
  state->block_on_waits.push_back(this);
}

BlockOnWait::~BlockOnWait() {
  if (auto state = runtime_.lock()) {
    std::lock_guard lock(state->wait_mutex);
    auto& waits = state->block_on_waits;
    waits.erase(std::remove(waits.begin(), waits.end(), this), waits.end());
  }
}

void BlockOnWait::finish(std::exception_ptr failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      log::error(log::kApp, "task awaited by a blocked thread failed: {}", e.what());
    } catch (...) {
      log::error(log::kApp, "task awaited by a blocked thread failed");
    }
  }
  std::lock_guard lock(mutex_);
  done_ = true;
  woken_.notify_all();
}

void BlockOnWait::runtime_stopped() {
  std::lock_guard lock(mutex_);
  done_ = true;
  woken_.notify_all();
}

void BlockOnWait::wait() {
  std::unique_lock lock(mutex_);
  // The predicate covers a finish that came before the wait began, as well as spurious wake-ups.
  woken_.wait(lock, [this] { return done_; });
}

void assert_not_on_worker(const RuntimeHandle& runtime) {
  const auto& state = RuntimeAccess::state(runtime);
  std::lock_guard lock(state->mutex);
  const auto& ids = state->worker_ids;
  if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) != ids.end()) {
    std::fputs("block_on called on a runtime worker thread\n", stderr);
    std::abort();
  }
}

void spawn_for_block_on(const RuntimeHandle& runtime, Task<void> task,
                        std::shared_ptr<BlockOnWait> wait) {
  const bool spawned = runtime.if_running(
      [&] { asio::co_spawn(runtime.executor(), std::move(task), BlockOnHandler(wait)); });
  if (!spawned) {
    // No task was started to finish the wait, so without this the caller would block forever.
    wait->runtime_stopped();
  }
}

}  // namespace detail

bool block_on(const RuntimeHandle& runtime, Task<void> task) {
  // The wrapper yields true only after the inner task returns normally. An exception or a stopped
  // runtime leaves the optional empty, which becomes false.
  auto ran = block_on(runtime, [](Task<void> inner) -> Task<bool> {
    co_await std::move(inner);
    co_return true;
  }(std::move(task)));
  return ran.value_or(false);
}

}  // namespace vx
