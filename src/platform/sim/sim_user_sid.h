// A SID source that answers what the test sets.
#pragma once

#include <mutex>
#include <string>

#include "platform/user_sid.h"

namespace vx::platform::sim {

// Holds a single answer, either a SID or an error, which current_user_sid() returns under the
// mutex. set_sid() and fail() each replace it whole, so the latest call wins and set_sid() ends an
// earlier failure.
class SimUserSidSource final : public UserSidSource {
 public:
  explicit SimUserSidSource(std::string sid = "S-1-5-21-1-2-3-1001") : answer_(std::move(sid)) {}

  void set_sid(std::string sid) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(sid);
  }
  void fail(OsError error) {
    std::lock_guard lock(mutex_);
    answer_ = err(std::move(error));
  }

  Result<std::string, OsError> current_user_sid() override {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  std::mutex mutex_;
  Result<std::string, OsError> answer_;
};

}  // namespace vx::platform::sim
