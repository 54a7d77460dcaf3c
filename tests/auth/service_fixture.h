// A runtime, a real devserver and one test clock for the sign-in component
// tests. Every wait of the code under test advances the test clock and the
// devserver's clock together, so the server sees the pace the client keeps
// and schedules are checked without sleeping.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "runtime/block_on.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/devserver.h"
#include "support/runtime_fixture.h"

namespace vx::testing {

// Where the manual clock's calendar starts, in seconds since 1970.
inline constexpr std::uint64_t kWallStart = 1'800'000'000;

inline std::shared_ptr<ManualClock> make_manual_clock(ManualClock::Mode mode) {
  return std::make_shared<ManualClock>(mode, from_unix_seconds(kWallStart));
}

class JointSleeper final : public Sleeper {
 public:
  explicit JointSleeper(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

  void attach(DevServer* server) { server_ = server; }
  // Runs before the n-th sleep (1-based) ends, e.g. to approve a code.
  void on_sleep(std::function<void(int)> hook) { hook_ = std::move(hook); }

  Task<void> sleep(Clock::Duration duration) override {
    const int n = ++count_;
    if (server_ != nullptr) {
      server_->advance_clock(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    }
    if (hook_) {
      hook_(n);
    }
    co_await clock_->sleep(duration);
  }

 private:
  std::shared_ptr<ManualClock> clock_;
  DevServer* server_ = nullptr;
  std::function<void(int)> hook_;
  std::atomic<int> count_{0};
};

class ServiceTest : public testing::RuntimeTest {
 protected:
  void start_server(DevServerOptions options = {}) {
    server_ = DevServer::start(std::move(options));
    sleeper_->attach(server_.get());
  }

  // From now on sleeps wait until the test advances the clock. REQUIRES:
  // called before anything takes the clock.
  void use_held_clock() {
    clock_ = make_manual_clock(ManualClock::Mode::Held);
    sleeper_ = std::make_shared<JointSleeper>(clock_);
    sleeper_->attach(server_.get());
  }

  // Waits (polling) until `condition` holds; fails the test after a generous
  // limit instead of hanging.
  template <class Condition>
  void wait_until(Condition condition, const char* what) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > give_up) {
        FAIL() << "gave up waiting for " << what;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Runs `task` on the runtime and waits for its value.
  template <class T>
  T run(Task<T> task) {
    auto value = block_on(rt(), std::move(task));
    if (!value) {
      ADD_FAILURE() << "the task did not deliver a value";
      std::abort();
    }
    return std::move(*value);
  }

  void run(Task<void> task) {
    if (!block_on(rt(), std::move(task))) {
      ADD_FAILURE() << "the task did not run to its end";
    }
  }

  // The durations of every wait so far, in whole seconds.
  std::vector<long> sleeps() const {
    std::vector<long> seconds;
    for (const auto d : clock_->sleeps()) {
      seconds.push_back(
          static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
    }
    return seconds;
  }

  // Declared first: destroyed last, after everything that uses it.
  std::shared_ptr<ManualClock> clock_ = make_manual_clock(ManualClock::Mode::AutoAdvance);
  std::shared_ptr<JointSleeper> sleeper_ = std::make_shared<JointSleeper>(clock_);
  std::unique_ptr<DevServer> server_;
};

}  // namespace vx::testing
