/*
 * Wraps each task in a coroutine that shares a count, and the last wrapper to end fires a one-shot
 * signal awaited by the joining coroutine. The tasks run as separate spawned coroutines, so an
 * exception in one neither stops its siblings nor reaches the joiner.
 */
#include "runtime/join_all.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/one_shot.h"

namespace vx {
namespace {

class Countdown {
 public:
  Countdown(std::size_t count, OneShotSender all_done)
      : remaining_(count), all_done_(std::move(all_done)) {}

  void one_done() {
    std::optional<OneShotSender> fire;
    {
      std::lock_guard lock(mutex_);
      if (--remaining_ == 0) {
        // Moved out so that the signal fires after the mutex is released.
        fire = std::move(all_done_);
      }
    }
    if (fire) {
      fire->fire();
    }
  }

 private:
  std::mutex mutex_;
  std::size_t remaining_;
  std::optional<OneShotSender> all_done_;
};

// Counts the task as ended however it ends: normally, by an exception, or
// dropped with the runtime.
struct CountOnExit {
  std::shared_ptr<Countdown> countdown;
  ~CountOnExit() { countdown->one_done(); }
};

Task<void> counted(Task<void> task, std::shared_ptr<Countdown> countdown) {
  CountOnExit on_exit{std::move(countdown)};
  co_await std::move(task);
}

}  // namespace

Task<void> join_all(const RuntimeHandle& runtime, std::vector<Task<void>> tasks) {
  if (tasks.empty()) {
    co_return;
  }
  auto [all_done, done] = make_one_shot(runtime);
  auto countdown = std::make_shared<Countdown>(tasks.size(), std::move(all_done));
  for (auto& task : tasks) {
    runtime.spawn(counted(std::move(task), countdown));
  }
  // A task dropped before its first step never builds its CountOnExit. Without a reference held
  // here, the Countdown then dies with the last wrapper and drops the sender, which still ends the
  // wait.
  countdown.reset();
  co_await done.wait();
}

}  // namespace vx
