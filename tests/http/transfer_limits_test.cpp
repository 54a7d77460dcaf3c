// The time limits a driver keeps itself, checked against moments passed in:
// no test here waits.
#include "http/transfer_limits.h"

#include <gtest/gtest.h>

namespace vx::detail {
namespace {

using namespace std::chrono_literals;
using TimePoint = TransferLimits::TimePoint;

// An arbitrary fixed start; the moments in the tests are offsets from it and move forward for each
// watch.
const TimePoint t0 = TimePoint() + 1000s;

HttpClientOptions limits(std::chrono::milliseconds total,
                         std::optional<std::chrono::milliseconds> connect) {
  HttpClientOptions options;
  options.total_timeout = total;
  options.connect_timeout = connect;
  return options;
}

// Reduces a breach to its kind; tests that also compare the message call check() directly.
std::optional<HttpError::Kind> breach_at(TransferLimits& watch, TimePoint now) {
  auto breach = watch.check(now);
  return breach ? std::optional(breach->kind) : std::nullopt;
}

TEST(TransferLimits, TheConnectLimitHoldsUntilTheRequestIsOnItsWay) {
  TransferLimits waiting(limits(30s, 10s), std::nullopt, t0);
  // The nearer of the two limits decides: 10 s to connect comes before 30 s in total. The limit
  // itself already counts as a breach, while 1 ms earlier does not.
  EXPECT_EQ(waiting.next_check(t0), t0 + 10s);
  EXPECT_EQ(breach_at(waiting, t0 + 9999ms), std::nullopt);
  EXPECT_EQ(breach_at(waiting, t0 + 10s), HttpError::Kind::Connect);

  TransferLimits connected(limits(30s, 10s), std::nullopt, t0);
  connected.connected();
  // 20 s is past the connect limit, which no longer applies after connected(); only the total at
  // 30 s remains.
  EXPECT_EQ(breach_at(connected, t0 + 20s), std::nullopt);
  EXPECT_EQ(connected.next_check(t0 + 20s), t0 + 30s);
}

TEST(TransferLimits, TheTotalLimitCountsWhileTheReaderHoldsTheBodyBack) {
  TransferLimits watch(limits(300ms, std::nullopt), std::nullopt, t0);
  watch.connected();
  // Holding the body at 100 ms must not pause the total limit, which still ends the transfer at
  // 300 ms.
  watch.set_held(true, t0 + 100ms);
  EXPECT_EQ(breach_at(watch, t0 + 299ms), std::nullopt);
  auto breach = watch.check(t0 + 300ms);
  ASSERT_TRUE(breach.has_value());
  EXPECT_EQ(breach->kind, HttpError::Kind::Timeout);
  EXPECT_EQ(breach->detail, "the time limit of 300 ms was reached");
}

TEST(TransferLimits, TheLowSpeedRuleReplacesTheTotalLimit) {
  // The total of 100 ms is far shorter than the 120 s of steady transfer below, so the loop would
  // fail at its first check if that limit still applied.
  TransferLimits watch(limits(100ms, std::nullopt), LowSpeedLimit{1024, 30s}, t0);
  watch.connected();
  // 2 KiB every second: enough, for as long as it lasts.
  for (int second = 1; second <= 120; ++second) {
    // Counted 1 ms before each check, so the bytes fall within the second that is just ending.
    watch.moved(2048, t0 + second * 1s - 1ms);
    ASSERT_EQ(breach_at(watch, t0 + second * 1s), std::nullopt) << second;
  }
  // Then a stall: the rule ends it once the last window holds too little
  // (after about 15 s here).
  EXPECT_EQ(breach_at(watch, t0 + 125s), std::nullopt);
  // The last bytes moved just before 120 s, so the 30 s window ending here is empty. At 125 s it
  // still held about 25 s of traffic, some 51200 bytes against the 30720 required.
  auto breach = watch.check(t0 + 154s);
  ASSERT_TRUE(breach.has_value());
  EXPECT_EQ(breach->kind, HttpError::Kind::Timeout);
  EXPECT_EQ(breach->detail, "fewer than 1024 bytes per second moved over 30 s");
}

TEST(TransferLimits, TheLowSpeedRuleWaitsForAFullWindowAndRestsWhileHeld) {
  TransferLimits watch(limits(30s, std::nullopt), LowSpeedLimit{1024, 10s}, t0);
  watch.connected();
  EXPECT_EQ(breach_at(watch, t0 + 9s), std::nullopt);  // no full window yet
  EXPECT_EQ(watch.next_check(t0 + 9s), t0 + 10s);
  EXPECT_EQ(breach_at(watch, t0 + 10s), HttpError::Kind::Timeout);

  TransferLimits held(limits(30s, std::nullopt), LowSpeedLimit{1024, 10s}, t0);
  held.connected();
  // Only 5 s of the 10 s window have been counted when the hold begins.
  held.set_held(true, t0 + 5s);
  EXPECT_EQ(breach_at(held, t0 + 60s), std::nullopt);
  // A held transfer under the low-speed rule has no deadline, not even the 30 s total that has
  // passed by now.
  EXPECT_EQ(held.next_check(t0 + 60s), TimePoint::max());
  // Taken up again after 55 s, the count goes on from where it stood.
  held.set_held(false, t0 + 60s);
  EXPECT_EQ(breach_at(held, t0 + 64s), std::nullopt);
  // The 5 s counted before the hold and 5 s after it fill the window at 65 s.
  EXPECT_EQ(held.next_check(t0 + 64s), t0 + 65s);
  EXPECT_EQ(breach_at(held, t0 + 65s), HttpError::Kind::Timeout);
}

TEST(TransferLimits, TheNextCheckFollowsTheSlotsOfTheWindow) {
  TransferLimits watch(limits(30s, std::nullopt), LowSpeedLimit{1, 10s}, t0);
  watch.connected();
  EXPECT_EQ(watch.next_check(t0), t0 + 10s);
  // Once the first window is full, checks fall on whole slots, one second long here: from 10 s and
  // from 10.5 s alike the next is at 11 s.
  EXPECT_EQ(watch.next_check(t0 + 10s), t0 + 11s);
  EXPECT_EQ(watch.next_check(t0 + 10500ms), t0 + 11s);
}

}  // namespace
}  // namespace vx::detail
