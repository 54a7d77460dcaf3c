/*
 * Exercises a bounded channel from both ends: plain test threads use the non-blocking try calls,
 * while tasks driven by block_on or spawned on the runtime use the awaiting ones. Closing is
 * mostly provoked by destroying the handles of one end, so the scopes, moves and resets in the
 * tests are part of what is checked.
 */
#include "runtime/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/block_on.h"
#include "support/runtime_fixture.h"

namespace vx {
namespace {

class ChannelTest : public testing::RuntimeTest {};

TEST_F(ChannelTest, TrySendFillsToCapacityAndTryReceiveDrainsInOrder) {
  auto [tx, rx] = make_channel<int>(rt(), 2);
  EXPECT_EQ(tx.try_send(1), TrySend::Sent);
  EXPECT_EQ(tx.try_send(2), TrySend::Sent);
  EXPECT_EQ(tx.try_send(3), TrySend::Full);
  EXPECT_EQ(rx.try_receive(), 1);
  EXPECT_EQ(rx.try_receive(), 2);
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

TEST_F(ChannelTest, AWaitingSendResumesWhenTheReceiverMakesRoom) {
  auto [tx, rx] = make_channel<std::string>(rt(), 1);
  ASSERT_EQ(tx.try_send("first"), TrySend::Sent);
  // A task blocks on the full channel; the plain thread then frees a slot.
  auto sent = block_on(rt(), [](Sender<std::string> s, Receiver<std::string>& r) -> Task<bool> {
    auto ex = co_await asio::this_coro::executor;
    // post() does not run the handler inside the call, so the send normally meets a full channel
    // and has to park. Should the drain come first, the send finds room and both expectations
    // still hold.
    asio::post(ex, [&r] { EXPECT_EQ(r.try_receive(), "first"); });
    co_return co_await s.send("second");
  }(tx, rx));
  EXPECT_EQ(sent, true);
  EXPECT_EQ(rx.try_receive(), "second");
}

TEST_F(ChannelTest, ReceiverDrainsQueuedValuesThenSeesTheCloseWhenSendersAreGone) {
  auto [tx, rx] = make_channel<int>(rt(), 4);
  {
    // The copy dies with this block, but its queued 7 must survive it, and tx must still count as
    // a live sender.
    Sender<int> copy = tx;
    ASSERT_EQ(copy.try_send(7), TrySend::Sent);
  }
  ASSERT_EQ(tx.try_send(8), TrySend::Sent);
  { auto gone = std::move(tx); }
  auto received = block_on(rt(), [](Receiver<int>& r) -> Task<std::vector<int>> {
    std::vector<int> all;
    // The loop ends on the empty optional, which may come only after 7 and 8 were taken, although
    // the last sender went before the loop began.
    while (auto value = co_await r.receive()) {
      all.push_back(*value);
    }
    co_return all;
  }(rx));
  EXPECT_EQ(received, (std::vector<int>{7, 8}));
  EXPECT_TRUE(rx.senders_gone());
}

TEST_F(ChannelTest, AWaitingReceiverWakesWhenTheLastSenderGoes) {
  auto [tx, rx] = make_channel<int>(rt(), 4);
  // A shared optional lets the posted handler destroy the sender with reset() while the task still
  // holds a reference to the holder.
  auto holder = std::make_shared<std::optional<Sender<int>>>(std::move(tx));
  auto received = block_on(rt(), [](Receiver<int>& r, auto sender) -> Task<std::optional<int>> {
    auto ex = co_await asio::this_coro::executor;
    asio::post(ex, [sender] { sender->reset(); });
    co_return co_await r.receive();
  }(rx, holder));
  // The outer optional says that the task finished; the inner one is the receive's answer, empty
  // because the channel closed.
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(*received, std::nullopt);
}

TEST_F(ChannelTest, SendsFailOnceTheReceiverIsGoneEvenWhileWaiting) {
  auto [tx, rx] = make_channel<int>(rt(), 1);
  ASSERT_EQ(tx.try_send(1), TrySend::Sent);
  auto holder = std::make_shared<std::optional<Receiver<int>>>(std::move(rx));
  auto sent = block_on(rt(), [](Sender<int> s, auto receiver) -> Task<bool> {
    auto ex = co_await asio::this_coro::executor;
    asio::post(ex, [receiver] { receiver->reset(); });
    co_return co_await s.send(2);  // waits for room, then learns the receiver is gone
  }(tx, holder));
  EXPECT_EQ(sent, false);
  EXPECT_EQ(tx.try_send(3), TrySend::Closed);
  EXPECT_TRUE(tx.is_closed());
}

TEST_F(ChannelTest, ManyProducersOnBothWorkersLoseNothing) {
  auto [tx, rx] = make_channel<int>(rt(), 8);
  constexpr int kProducers = 4;
  constexpr int kEach = 250;
  for (int p = 0; p < kProducers; ++p) {
    rt().spawn([](Sender<int> s, int base) -> Task<void> {
      for (int i = 0; i < kEach; ++i) {
        co_await s.send(base + i);
      }
    }(tx, p * kEach));
  }
  { auto gone = std::move(tx); }
  // With tx gone, only the producers' own senders keep the channel open, so this loop ends after
  // the last of them has finished.
  auto sum = block_on(rt(), [](Receiver<int>& r) -> Task<long> {
    long total = 0;
    while (auto value = co_await r.receive()) {
      total += *value;
    }
    co_return total;
  }(rx));
  const long n = kProducers * kEach;
  // Producer p sends p * 250 to p * 250 + 249, so together they send 0 to 999 once each: 1000 *
  // 999 / 2 = 499500.
  EXPECT_EQ(sum, n * (n - 1) / 2);
}

TEST_F(ChannelTest, TrySendReportsClosedAfterTheRuntimeStopped) {
  auto [tx, rx] = make_channel<int>(rt(), 2);
  runtime_.reset();
  EXPECT_EQ(tx.try_send(1), TrySend::Closed);
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

}  // namespace
}  // namespace vx
