// Helpers for the file watcher tests: a handler that records deliveries, and
// ManualClock for a quiet period that passes only when told to.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_watcher.h"
#include "runtime/manual_clock.h"
#include "support/temp_folder.h"

namespace vx::testing {

namespace fs = std::filesystem;
using Paths = std::set<fs::path>;

// Records every delivery; tests wait for what they expect, bounded by a
// limit that only a broken watcher reaches.
class Collector {
 public:
  FileWatchHandler handler() {
    return [this](FileWatchDelivery delivery, std::stop_token) {
      std::lock_guard lock(mutex_);
      deliveries_.push_back(std::move(delivery));
      arrived_.notify_all();
    };
  }

  bool wait_until(const std::function<bool(const std::vector<FileWatchDelivery>&)>& done) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, kLimit, [&] { return done(deliveries_); });
  }

  // True once every path of `expected` has been delivered.
  bool wait_for_paths(const Paths& expected) {
    return wait_until([&](const auto& deliveries) {
      const Paths seen = union_of(deliveries);
      return std::includes(seen.begin(), seen.end(), expected.begin(), expected.end());
    });
  }

  std::vector<FileWatchDelivery> deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }

  Paths paths() const { return union_of(deliveries()); }

  static Paths union_of(const std::vector<FileWatchDelivery>& deliveries) {
    Paths all;
    for (const auto& delivery : deliveries) {
      all.insert(delivery.paths.begin(), delivery.paths.end());
    }
    return all;
  }

  static constexpr std::chrono::seconds kLimit{30};

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<FileWatchDelivery> deliveries_;
};

// Short periods so that tests on the real clock never wait long.
inline FileWatcherOptions quick_options() {
  FileWatcherOptions options;
  options.quiet_period = std::chrono::milliseconds(50);
  options.check_interval = std::chrono::milliseconds(10);
  return options;
}

}  // namespace vx::testing
