// Cancellation token, one-shot signal, semaphore, first_of, select_ready and
// join_all.
#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <atomic>
#include <thread>

#include "runtime/block_on.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/first_of.h"
#include "runtime/join_all.h"
#include "runtime/one_shot.h"
#include "runtime/select_ready.h"
#include "runtime/semaphore.h"
#include "support/runtime_fixture.h"

namespace vx {
namespace {

class SignalsTest : public testing::RuntimeTest {};

TEST_F(SignalsTest, CancellingWakesEveryWaiterAndStaysCancelled) {
  CancellationToken token(rt());
  // Room for 8 is more than the three ids, so no try_send below can fail for lack of space.
  auto [tx, rx] = make_channel<int>(rt(), 8);
  for (int i = 0; i < 3; ++i) {
    rt().spawn([](CancellationToken t, Sender<int> s, int id) -> Task<void> {
      // Some tasks may get here before the cancel and others after it; both kinds have to pass the
      // wait.
      co_await t.wait();
      s.try_send(id);
    }(token, tx, i));
  }
  EXPECT_FALSE(token.is_cancelled());
  token.cancel();  // from this plain thread
  token.cancel();
  int woken = 0;
  while (woken < 3) {
    auto id = block_on(rt(), rx.receive());
    // The outer optional is empty if the receive task failed, the inner one if the channel closed.
    // *id tests for presence, not for the number, so id 0 passes too. The ids are not compared
    // because the waking order is open.
    ASSERT_TRUE(id && *id);
    ++woken;
  }
  EXPECT_TRUE(token.is_cancelled());
  // A wait that starts after the cancel returns at once.
  EXPECT_TRUE(block_on(rt(), token.wait()));
}

TEST_F(SignalsTest, OneShotReportsFiredOrDropped) {
  {
    auto [fire, fired] = make_one_shot(rt());
    fire.fire();
    EXPECT_EQ(block_on(rt(), fired.wait()), true);
    EXPECT_EQ(block_on(rt(), fired.wait()), true);  // stays answered
  }
  {
    auto [fire, fired] = make_one_shot(rt());
    // The sender dies on the other thread, before or during the wait below, and either timing must
    // answer false.
    std::thread dropper([f = std::move(fire)]() mutable { auto gone = std::move(f); });
    EXPECT_EQ(block_on(rt(), fired.wait()), false);
    dropper.join();
  }
  {
    // Replacing a sender drops the old one: its receiver wakes with false.
    auto [first, first_rx] = make_one_shot(rt());
    auto [second, second_rx] = make_one_shot(rt());
    // After this, first carries the signal that second_rx listens to, which is why firing first
    // answers that receiver.
    first = std::move(second);
    EXPECT_EQ(block_on(rt(), first_rx.wait()), false);
    first.fire();
    EXPECT_EQ(block_on(rt(), second_rx.wait()), true);
  }
}

TEST_F(SignalsTest, SemaphoreNeverLetsMoreThanItsPermitsIn) {
  AsyncSemaphore gate(rt(), 2);
  // Larger than the 20 tasks, so that none of their completion messages is turned away and the
  // collecting loop gets all it waits for.
  auto [tx, rx] = make_channel<int>(rt(), 64);
  // The tasks share ownership of the counters, which therefore stay valid even if a failed
  // assertion leaves the test while tasks still run.
  auto inside = std::make_shared<std::atomic<int>>(0);
  auto most = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < 20; ++i) {
    rt().spawn([](AsyncSemaphore g, Sender<int> s, auto in, auto peak) -> Task<void> {
      {
        auto permit = co_await g.acquire();
        // Keeps the count as of this task's own entry; a second read of the counter could already
        // include other tasks coming or going.
        const int now = ++*in;
        int seen = peak->load();
        // Raises the peak without overwriting a higher one. A failed exchange reloads seen, and
        // the loop ends once seen has reached now: with seen 1 and now 2 it stores 2, but if
        // another task stored 2 first, seen becomes 2 and nothing is written.
        while (now > seen && !peak->compare_exchange_weak(seen, now)) {
        }
        // Yield so that the other worker gets a chance to enter meanwhile.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        // Must come before the permit is released at the end of the block. The other way round, a
        // newcomer could enter while this task is still counted, and the peak could read 3 with
        // only two permits out.
        --*in;
      }
      s.try_send(1);  // after the permit is back, which the end checks
    }(gate, tx, inside, most));
  }
  // Twenty messages mean twenty permits given back, so available() below has settled at 2.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(block_on(rt(), rx.receive()).has_value());
  }
  EXPECT_LE(most->load(), 2);
  EXPECT_GE(most->load(), 1);
  EXPECT_EQ(gate.available(), 2u);
}

TEST_F(SignalsTest, TryAcquireTakesOnlyFreePermits) {
  AsyncSemaphore gate(rt(), 1);
  auto permit = gate.try_acquire();
  ASSERT_TRUE(permit.has_value());
  EXPECT_FALSE(gate.try_acquire().has_value());
  permit.reset();
  // This permit is a temporary and goes back at the end of the statement.
  EXPECT_TRUE(gate.try_acquire().has_value());
}

TEST_F(SignalsTest, FirstOfReturnsTheFirstAndCancelsTheRestWithoutSideEffects) {
  CancellationToken token(rt());
  AsyncSemaphore gate(rt(), 1);
  auto held = gate.try_acquire();  // so that acquire() has to wait
  auto [tx, rx] = make_channel<int>(rt(), 1);
  ASSERT_EQ(tx.try_send(42), TrySend::Sent);

  auto race = [](CancellationToken t, AsyncSemaphore g, Receiver<int>& r) {
    // The argument order fixes the index of the result: 0 for the token, 1 for the receive, 2 for
    // the permit.
    return first_of(t.wait(), r.receive(), g.acquire());
  };
  // Only the receive can finish here, as the token is not cancelled and the single permit is held.
  // It also empties the channel, so the next race has no value to take.
  auto first = block_on(rt(), race(token, gate, rx));
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->index(), 1u);
  EXPECT_EQ(std::get<1>(*first), 42);

  // Now the token wins; the losing receive and acquire take nothing.
  token.cancel();
  auto second = block_on(rt(), race(token, gate, rx));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->index(), 0u);
  // A receive left behind by the lost race could swallow 43, so finding it in the queue shows that
  // the cancel withdrew the waiter.
  ASSERT_EQ(tx.try_send(43), TrySend::Sent);
  EXPECT_EQ(rx.try_receive(), 43);
  // Likewise, an acquire still in line could take the returned permit, and available() would then
  // be 0.
  held.reset();
  EXPECT_EQ(gate.available(), 1u);
  EXPECT_TRUE(gate.try_acquire().has_value());
}

TEST_F(SignalsTest, SelectReadyKeepsEveryValueThatWasReadyAndCancelsTheRest) {
  auto [tx_a, rx_a] = make_channel<int>(rt(), 1);
  auto [tx_b, rx_b] = make_channel<int>(rt(), 1);
  auto [tx_c, rx_c] = make_channel<int>(rt(), 1);
  ASSERT_EQ(tx_a.try_send(1), TrySend::Sent);
  ASSERT_EQ(tx_b.try_send(2), TrySend::Sent);
  auto select = [](Receiver<int>& a, Receiver<int>& b, Receiver<int>& c) {
    return select_ready(
        std::array<Task<std::optional<int>>, 3>{a.receive(), b.receive(), c.receive()});
  };
  // Both ready receives may finish in the same instant: whichever does has
  // its value in the result, and a value no slot holds is still queued.
  auto ready = block_on(rt(), select(rx_a, rx_b, rx_c));
  ASSERT_TRUE(ready.has_value());
  std::vector<int> seen;
  for (std::size_t i = 0; i < 2; ++i) {
    // A slot nests two optionals: the outer one says whether that receive finished, the inner one
    // holds what it received.
    if ((*ready)[i]) {
      seen.push_back(**(*ready)[i]);
    } else if (auto queued = (i == 0 ? rx_a : rx_b).try_receive()) {
      seen.push_back(*queued);
    }
  }
  // Slot 0 is looked at before slot 1, so the order is 1, 2 whichever receive finished first.
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_FALSE((*ready)[2].has_value());  // cancelled: took nothing
  ASSERT_EQ(tx_c.try_send(3), TrySend::Sent);
  EXPECT_EQ(rx_c.try_receive(), 3);
}

// The first task to end cancels the others while their own values arrive
// from another thread (ThreadSanitizer checks the hand-over).
TEST_F(SignalsTest, TheRestIsCancelledSafelyWhileTheirValuesArriveFromAnotherThread) {
  // The thread only borrows the two senders, so it has to be joined before they leave scope.
  const auto send_both = [](Sender<int>& a, Sender<int>& b) {
    return std::thread([&a, &b] {
      EXPECT_EQ(a.try_send(1), TrySend::Sent);
      EXPECT_EQ(b.try_send(2), TrySend::Sent);
    });
  };
  // The second value has to arrive just while its receive is being cancelled, a narrow moment that
  // takes many rounds to hit.
  for (int round = 0; round < 1000; ++round) {
    auto [tx_a, rx_a] = make_channel<int>(rt(), 1);
    auto [tx_b, rx_b] = make_channel<int>(rt(), 1);
    auto sender = send_both(tx_a, tx_b);
    auto first = block_on(rt(), first_of(rx_a.receive(), rx_b.receive()));
    // Joined ahead of the assertion, which returns on failure: destroying a thread that is still
    // joinable, or assigning to it as below, terminates the process.
    sender.join();
    // Either receive may win, so only the presence of a result is checked.
    ASSERT_TRUE(first.has_value());

    auto [tx_c, rx_c] = make_channel<int>(rt(), 1);
    auto [tx_d, rx_d] = make_channel<int>(rt(), 1);
    sender = send_both(tx_c, tx_d);
    auto ready = block_on(rt(), select_ready(std::array<Task<std::optional<int>>, 2>{
                                    rx_c.receive(), rx_d.receive()}));
    sender.join();
    ASSERT_TRUE(ready.has_value());
  }
}

TEST_F(SignalsTest, JoinAllWaitsForEveryTaskHoweverItEnds) {
  std::atomic<int> ended = 0;
  auto [release_tx, release_rx] = make_channel<int>(rt(), 1);
  auto waits = [](Receiver<int>& release, std::atomic<int>& count) -> Task<void> {
    co_await release.receive();
    ++count;
  };
  auto fails = [](std::atomic<int>& count) -> Task<void> {
    ++count;
    throw std::runtime_error("task failed");
    // Makes the lambda a coroutine, so that the exception belongs to the task and is not thrown
    // while the vector is being filled.
    co_return;
  };
  std::vector<Task<void>> tasks;
  tasks.push_back(waits(release_rx, ended));
  tasks.push_back(fails(ended));
  // Queued before the join starts, so the waiting task is sure to be released.
  ASSERT_EQ(release_tx.try_send(0), TrySend::Sent);
  // One task throws, yet the join itself still succeeds, and the count of 2 shows that the other
  // task ran to its end.
  ASSERT_TRUE(block_on(rt(), join_all(rt(), std::move(tasks))));
  EXPECT_EQ(ended, 2);
  // With no tasks there is nothing to wait for, and the join has to complete all the same.
  EXPECT_TRUE(block_on(rt(), join_all(rt(), {})));
}

}  // namespace
}  // namespace vx
