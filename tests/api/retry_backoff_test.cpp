#include "api/retry_backoff.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace std::chrono_literals;

struct FixedRandom : RandomSource {
  explicit FixedRandom(std::uint64_t v) : value(v) {}
  std::uint64_t next_u64() override { return value; }
  std::uint64_t value;
};

TEST(RetryBackoff, IntervalsGrowByHalfUntilTheyReachTheCap) {
  FixedRandom middle(std::uint64_t{1} << 63);  // r = 0.5
  RetryBackoff backoff;
  const std::chrono::nanoseconds expected[] = {500ms,         750ms,     1125ms,       1687500us,
                                               2531250us,     3796875us, 5695312500ns, 8542968750ns,
                                               12814453125ns, 15s,       15s,          15s};
  for (auto interval : expected) {
    EXPECT_EQ(backoff.interval(), interval);
    backoff.next_delay(middle);
  }
}

TEST(RetryBackoff, DelaysSpanHalfToOneAndAHalfTimesTheInterval) {
  FixedRandom lowest(0);
  FixedRandom highest(~std::uint64_t{0});
  RetryBackoff a;
  RetryBackoff b;
  // low + r * (high - low + 1 ns): the top draw reaches the 1 ns above
  // 1.5 I that the formula adds, after rounding in double precision.
  EXPECT_EQ(a.next_delay(lowest), 250ms);
  EXPECT_EQ(b.next_delay(highest), 750ms + 1ns);
  EXPECT_EQ(a.next_delay(lowest), 375ms);
  EXPECT_EQ(b.next_delay(highest), 1125ms + 1ns);
}

}  // namespace
}  // namespace vx
