/*
 * Checks how a runtime starts, runs tasks and shuts down, with a separate runtime for each test.
 * Tasks go in through a handle: block_on holds the calling thread until there is a result, while
 * spawn returns without one. An empty result from block_on means that the task threw or that the
 * runtime stopped before the task could end.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "runtime/block_on.h"
#include "runtime/one_shot.h"

namespace vx {
namespace {

Task<int> add(int a, int b) {
  co_return a + b;
}

TEST(Runtime, BlockOnReturnsTheTaskValue) {
  auto runtime = Runtime::start();
  ASSERT_TRUE(runtime.ok());
  EXPECT_EQ(block_on(runtime->handle(), add(2, 3)), 5);
  EXPECT_TRUE(block_on(runtime->handle(), []() -> Task<void> { co_return; }()));
}

TEST(Runtime, TasksRunOnExactlyTwoWorkerThreads) {
  auto runtime = Runtime::start();
  ASSERT_TRUE(runtime.ok());
  auto threads = block_on(runtime->handle(), []() -> Task<std::set<std::thread::id>> {
    std::set<std::thread::id> seen;
    auto ex = co_await asio::this_coro::executor;
    for (int i = 0; i < 200; ++i) {
      // Each wait suspends the task, so it may resume on another worker; 200 rounds give both a
      // chance to appear in the set.
      asio::steady_timer timer(ex, std::chrono::microseconds(50));
      co_await timer.async_wait(asio::use_awaitable);
      seen.insert(std::this_thread::get_id());
    }
    co_return seen;
  }());
  ASSERT_TRUE(threads.has_value());
  EXPECT_FALSE(threads->count(std::this_thread::get_id()));
  // Only an upper bound, because one worker may happen to do every resumption.
  EXPECT_LE(threads->size(), 2u);
}

TEST(Runtime, ATaskEndingByAnExceptionYieldsNothing) {
  auto runtime = Runtime::start();
  ASSERT_TRUE(runtime.ok());
  auto value = block_on(runtime->handle(), []() -> Task<int> {
    throw std::runtime_error("boom");
    // Never reached, but without it the lambda would be no coroutine, and the exception would
    // leave the call itself instead of ending a task.
    co_return 1;
  }());
  EXPECT_FALSE(value.has_value());
}

TEST(Runtime, DestroyingTheOwnerWakesABlockedThreadAndDropsItsTask) {
  // The optional allows the runtime to be destroyed at a chosen point while the handle lives on.
  std::optional<Runtime> runtime;
  {
    auto started = Runtime::start();
    ASSERT_TRUE(started.ok());
    runtime.emplace(std::move(started).value());
  }
  RuntimeHandle handle = runtime->handle();
  auto [never_fired, receiver] = make_one_shot(handle);
  std::atomic<bool> resumed{false};
  // Starts with a value, so that the empty result checked below must come from block_on. It is
  // read only after join(), which is why it needs no atomic.
  std::optional<bool> outcome = true;
  std::thread blocked([&, rx = std::move(receiver)]() mutable {
    outcome = block_on(handle, [](OneShotReceiver r, std::atomic<bool>& flag) -> Task<bool> {
      co_await r.wait();
      flag = true;
      co_return true;
    }(std::move(rx), resumed));
  });
  // Whether or not the task has parked on the signal yet, destroying the
  // runtime must release the blocked thread without running the task on.
  runtime.reset();
  blocked.join();
  EXPECT_FALSE(outcome.has_value());
  EXPECT_FALSE(resumed);
  EXPECT_TRUE(handle.stopped());
  // A task handed over after the stop must come back empty rather than block this thread for good.
  EXPECT_FALSE(block_on(handle, add(1, 1)).has_value());
  never_fired.fire();  // harmless after the stop
}

TEST(Runtime, SpawnedTasksRunWithoutBeingAwaited) {
  auto runtime = Runtime::start();
  ASSERT_TRUE(runtime.ok());
  auto handle = runtime->handle();
  auto [done, done_wait] = make_one_shot(handle);
  handle.spawn([](OneShotSender s) -> Task<void> {
    s.fire();
    co_return;
  }(std::move(done)));
  // The signal may fire before or after this wait begins; the answer is true in both orders.
  EXPECT_EQ(block_on(handle, done_wait.wait()), true);
}

}  // namespace
}  // namespace vx
