// Clock, Sleeper, ManualClock and Interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "runtime/block_on.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/first_of.h"
#include "runtime/interval.h"
#include "runtime/manual_clock.h"
#include "runtime/random_source.h"
#include "support/runtime_fixture.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

class TimeTest : public testing::RuntimeTest {
 protected:
  // Waits (without sleeping on time) until `n` sleeps are parked.
  static void await_waiting(const ManualClock& clock, std::size_t n) {
    // Call this before advance(): a relative sleep that starts only after the clock has moved
    // counts from the later time and would stay parked. The count must equal n exactly, and there
    // is no timeout.
    while (clock.waiting() != n) {
      std::this_thread::yield();
    }
  }
};

TEST_F(TimeTest, HeldSleepsEndOnlyWhenTheClockReachesThem) {
  ManualClock clock;
  auto [tx, rx] = make_channel<int>(rt(), 4);
  rt().spawn([](ManualClock& c, Sender<int> s) -> Task<void> {
    co_await c.sleep(3s);
    s.try_send(3);
  }(clock, tx));
  rt().spawn([](ManualClock& c, Sender<int> s) -> Task<void> {
    co_await c.sleep(1s);
    s.try_send(1);
  }(clock, tx));
  await_waiting(clock, 2);
  // Both sleeps began at 0, so 999 ms reaches neither; one more millisecond makes exactly 1 s and
  // releases only the shorter one.
  clock.advance(999ms);
  EXPECT_EQ(rx.try_receive(), std::nullopt);
  clock.advance(1ms);
  EXPECT_EQ(block_on(rt(), rx.receive()), std::optional<int>(1));
  await_waiting(clock, 1);
  // The clock goes from 1 s to 6 s, well past the 3 s deadline; overshooting must release the
  // sleep just as an exact hit does.
  clock.advance(5s);
  EXPECT_EQ(block_on(rt(), rx.receive()), std::optional<int>(3));
  // The two tasks run on either worker, so their sleeps may be recorded in
  // either order.
  auto sleeps = clock.sleeps();
  std::sort(sleeps.begin(), sleeps.end());
  EXPECT_EQ(sleeps, (std::vector<Clock::Duration>{1s, 3s}));
}

TEST_F(TimeTest, AutoAdvanceSleepsMoveTheClockAndReturnAtOnce) {
  // In this mode the sleeping task moves the clock itself, so no other thread has to call
  // advance(); 2 s and 500 ms add up to 2500 ms.
  ManualClock clock(ManualClock::Mode::AutoAdvance);
  const auto start = clock.now();
  EXPECT_TRUE(block_on(rt(), [](ManualClock& c) -> Task<void> {
    co_await c.sleep(2s);
    co_await c.sleep(500ms);
  }(clock)));
  EXPECT_EQ(clock.now() - start, 2500ms);
}

TEST_F(TimeTest, ACancelledSleepLeavesTheClockWaitingForNobody) {
  ManualClock clock;
  CancellationToken token(rt());
  // Cancelled before the race, so the token is sure to win: nobody advances the clock, and the 10
  // s sleep could not end by itself.
  token.cancel();
  auto result = block_on(rt(), first_of(token.wait(), clock.sleep(10s)));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->index(), 0u);
  // A count of 0 shows that the losing sleep took itself off the clock's list when it was
  // cancelled.
  EXPECT_EQ(clock.waiting(), 0u);
}

TEST_F(TimeTest, TimerSleeperWaitsOnARealTimer) {
  TimerSleeper sleeper;
  SystemClock clock;
  const auto before = clock.now();
  EXPECT_TRUE(block_on(rt(), sleeper.sleep(5ms)));
  // Only a lower bound, since a busy machine may wake the task later.
  EXPECT_GE(clock.now() - before, 5ms);
}

TEST_F(TimeTest, IntervalTicksAtOnceThenEveryPeriodAndCatchesUpMissedTicks) {
  ManualClock clock;
  // The manual clock serves both as the time source and as the sleeper, so advance() controls the
  // two together.
  Interval interval(clock, clock, 30s);
  auto [tx, rx] = make_channel<int>(rt(), 16);
  rt().spawn([](Interval& i, Sender<int> s) -> Task<void> {
    for (int n = 0; n < 5; ++n) {
      co_await i.tick();
      s.try_send(n);
    }
  }(interval, tx));
  EXPECT_EQ(block_on(rt(), rx.receive()), std::optional<int>(0));  // due at once
  // The next tick has to be parked before the clock moves, so that each advance meets a known
  // state.
  await_waiting(clock, 1);
  clock.advance(30s);
  EXPECT_EQ(block_on(rt(), rx.receive()), std::optional<int>(1));
  await_waiting(clock, 1);
  // Ticks are due at 0, 30, 60, 90 and 120 s. The clock jumps from 30 s to 125 s, which makes the
  // last three due together.
  clock.advance(95s);  // three more periods passed while "busy": burst
  EXPECT_EQ(block_on(rt(), rx.receive()), std::optional<int>(2));
  EXPECT_EQ(block_on(rt(), rx.receive()), std::optional<int>(3));
  EXPECT_EQ(block_on(rt(), rx.receive()), std::optional<int>(4));
  // Only the ticks at 30 s and 60 s had to sleep; those at 90 s and 120 s were already overdue
  // when asked for.
  EXPECT_EQ(clock.sleeps(), (std::vector<Clock::Duration>{30s, 30s}));
}

// A tick is due at its time even when the clock reaches that time between
// the Interval's reading and the start of its wait, as an advance() from
// another thread can.
TEST_F(TimeTest, AnIntervalTickComesThoughTheClockMovedBeforeItsWaitBegan) {
  // Moves the clock on before it passes a sleep to the real one, which reproduces that timing on a
  // single thread.
  class LateSleeper final : public Sleeper {
   public:
    explicit LateSleeper(ManualClock& clock) : clock_(clock) {}
    Task<void> sleep(Clock::Duration duration) override {
      // Runs during the call, before the inner sleep exists. That sleep then counts its full
      // duration from the moved clock: asked for 30 s at 0, it would end at 60 s.
      clock_.advance(duration);
      return clock_.sleep(duration);
    }
    Task<void> sleep_until(const Clock& clock, Clock::TimePoint deadline) override {
      // Brings the clock exactly to the deadline, so a wait for a point in time finds it reached
      // and needs no further advance.
      clock_.advance(deadline - clock_.now());
      return clock_.sleep_until(clock, deadline);
    }

   private:
    ManualClock& clock_;
  };
  ManualClock clock;
  LateSleeper late(clock);
  Interval interval(clock, late, 30s);
  ASSERT_TRUE(block_on(rt(), interval.tick()));  // the first, at once
  auto [tx, rx] = make_channel<int>(rt(), 1);
  rt().spawn([](Interval& i, Sender<int> s) -> Task<void> {
    co_await i.tick();
    s.try_send(1);
  }(interval, tx));
  std::optional<int> ticked;
  // Stops on either outcome, a tick or a parked sleep, so that a late tick fails the test instead
  // of hanging it.
  while (!(ticked = rx.try_receive()) && clock.waiting() == 0) {
    std::this_thread::yield();
  }
  EXPECT_EQ(ticked, std::optional<int>(1)) << "the tick waits a second period";
  if (!ticked) {
    clock.advance(30s);  // so that the task ends before the interval goes
    block_on(rt(), rx.receive());
  }
}

TEST(RandomSource, UnitDrawsUseTheTop53Bits) {
  struct Fixed : RandomSource {
    std::uint64_t value;
    std::uint64_t next_u64() override { return value; }
  } fixed;
  fixed.value = 0;
  EXPECT_EQ(fixed.next_unit(), 0.0);
  fixed.value = ~std::uint64_t{0};
  EXPECT_LT(fixed.next_unit(), 1.0);
  // All top 53 bits are set, which gives (2^53 - 1) / 2^53, the largest double below 1. Converting
  // all 64 bits would round up to 1.0.
  EXPECT_EQ(fixed.next_unit(), 1.0 - 0x1.0p-53);
  fixed.value = std::uint64_t{1} << 63;
  // Only the highest bit is set: 2^52 / 2^53 = 0.5.
  EXPECT_EQ(fixed.next_unit(), 0.5);
  SystemRandom random;
  const double draw = random.next_unit();
  EXPECT_GE(draw, 0.0);
  EXPECT_LT(draw, 1.0);
}

}  // namespace
}  // namespace vx
