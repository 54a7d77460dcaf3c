#include "runtime/blocking_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "runtime/block_on.h"

namespace vx {
namespace {

TEST(BlockingPool, RunsWorkOffTheRuntimeAndResumesOnItWithTheOutcome) {
  auto runtime = Runtime::start();
  ASSERT_TRUE(runtime.ok());
  const RuntimeHandle rt = runtime->handle();
  BlockingPool pool(2);
  struct Seen {
    int value = 0;
    bool work_on_runtime = true;
    bool resumed_on_runtime = false;
    bool void_work_ran = false;
    bool exception_reached_the_task = false;
  };
  auto seen = block_on(rt, [&]() -> Task<Seen> {
    Seen s;
    s.value = co_await pool.run([&] {
      s.work_on_runtime = rt.executor().running_in_this_thread();
      return 42;
    });
    s.resumed_on_runtime = rt.executor().running_in_this_thread();
    co_await pool.run([&] { s.void_work_ran = true; });
    try {
      co_await pool.run([]() -> int { throw std::runtime_error("disk gone"); });
    } catch (const std::runtime_error&) {
      s.exception_reached_the_task = true;
    }
    co_return s;
  }());
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->value, 42);
  EXPECT_FALSE(seen->work_on_runtime);
  EXPECT_TRUE(seen->resumed_on_runtime);
  EXPECT_TRUE(seen->void_work_ran);
  EXPECT_TRUE(seen->exception_reached_the_task);
}

// The engine destroys its pool as soon as its last task has ended, while the
// runtime thread that handed that work over may still be leaving the hand-over
// (ThreadSanitizer reports the pool torn down beneath it).
TEST(BlockingPool, MayBeDestroyedAsSoonAsItsLastWorkHasEnded) {
  auto runtime = Runtime::start();
  ASSERT_TRUE(runtime.ok());
  for (int round = 0; round < 1000; ++round) {
    auto pool = std::make_unique<BlockingPool>(1);
    auto value = block_on(runtime->handle(), [&]() -> Task<int> {
      co_await pool->run([] {});  // from now on the pool's thread waits for work
      co_return co_await pool->run([round] { return round; });
    }());
    pool.reset();
    ASSERT_EQ(value, round);
  }
}

}  // namespace
}  // namespace vx
