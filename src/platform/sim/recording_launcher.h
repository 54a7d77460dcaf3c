// A launcher that records what it was asked to open instead of opening it,
// and can be told to fail.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace vx::platform {

class RecordingLauncher final : public Launcher {
 public:
  Result<void, std::string> open(std::string_view target) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(target);
    if (failure_) {
      return err(*failure_);
    }
    return {};
  }

  // A set message makes every later open fail with it (still recorded).
  void fail_with(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> failure_;
};

}  // namespace vx::platform
