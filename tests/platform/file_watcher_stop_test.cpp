// A handler that waits (as the engine's does while its batch channel is full)
// must neither lose changes nor keep the watcher from stopping.
#include <gtest/gtest.h>

#include <thread>

#include "file_watcher_test_support.h"
#ifndef _WIN32
#include "platform/linux/file_watcher_inotify.h"
#endif

namespace vx {
namespace {

using namespace vx::testing;
using namespace std::chrono_literals;

// Takes one delivery whenever the test opens the gate, like a bounded channel
// with room for one; otherwise waits, waking on the watcher's stop.
class Gate {
 public:
  FileWatchHandler handler() {
    return [this](FileWatchDelivery delivery, std::stop_token stopping) {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      if (!changed_.wait(lock, stopping, [&] { return room_ > 0; })) {
        ++gave_up_;
        changed_.notify_all();
        return;
      }
      --waiting_;
      --room_;
      taken_.push_back(std::move(delivery));
      changed_.notify_all();
    };
  }

  void open() {
    std::lock_guard lock(mutex_);
    ++room_;
    changed_.notify_all();
  }
  bool wait_until(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Collector::kLimit, done);
  }
  int waiting() const { return waiting_; }                   // REQUIRES: inside wait_until
  int gave_up() const { return gave_up_; }                   // REQUIRES: inside wait_until
  std::size_t taken_count() const { return taken_.size(); }  // REQUIRES: inside wait_until
  std::vector<FileWatchDelivery> taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  int waiting_ = 0;
  int room_ = 0;
  int gave_up_ = 0;
  std::vector<FileWatchDelivery> taken_;
};

TEST(FileWatcherStop, ChangesMadeWhileTheHandlerWaitsArriveLater) {
#ifdef _WIN32
  GTEST_SKIP() << "waits on the inotify watcher's count of pending paths; the delivery loop "
                  "it checks is the one the Windows watcher shares";
#else
  TempFolder folder;
  const fs::path& root = folder.path();
  Gate gate;
  auto clock = std::make_shared<ManualClock>();
  auto options = quick_options();
  options.clock = clock;
  auto watcher = file_watcher::InotifyFileWatcher::create(gate.handler(), options);
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE(watcher.value()->watch_recursive(root).ok());
  // Each change below is a single notification, so a path that is pending has
  // been noted completely before the clock moves on.
  const auto settle = [&](std::size_t pending) {
    while (watcher.value()->pending_paths() < pending) {
      std::this_thread::sleep_for(1ms);
    }
    clock->advance(options.quiet_period);
  };

  fs::create_directory(root / "first");
  settle(1);
  ASSERT_TRUE(gate.wait_until([&] { return gate.waiting() == 1; }));
  // The handler is stuck in its first call; the reader still collects.
  fs::create_directory(root / "second");
  fs::create_directory(root / "third");
  settle(2);

  gate.open();
  gate.open();
  ASSERT_TRUE(gate.wait_until([&] { return gate.waiting() == 0 && gate.taken_count() == 2; }));
  const auto taken = gate.taken();
  EXPECT_EQ(Collector::union_of({taken[0]}), (Paths{root / "first"}));
  EXPECT_EQ(Collector::union_of({taken[1]}), (Paths{root / "second", root / "third"}));
#endif
}

TEST(FileWatcherStop, DestroyingTheWatcherWakesAWaitingHandlerAndReturns) {
  TempFolder folder;
  Gate gate;
  auto watcher = create_file_watcher(gate.handler(), quick_options());
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE(watcher.value()->watch_recursive(folder.path()).ok());

  append_file(folder.path() / "a.txt", "a");
  ASSERT_TRUE(gate.wait_until([&] { return gate.waiting() == 1; }));
  append_file(folder.path() / "b.txt", "b");  // pending when the watcher goes

  watcher.value().reset();  // a hang here is the failure

  ASSERT_TRUE(gate.wait_until([&] { return gate.gave_up() == 1; }));
  EXPECT_TRUE(gate.taken().empty());
}

}  // namespace
}  // namespace vx
