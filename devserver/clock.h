// The server's wall clock, which admin calls can move forward so that tests
// reach expiry times without sleeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vx::devserver {

class Clock {
 public:
  std::int64_t now_ms() const;
  std::int64_t now_secs() const { return now_ms() / 1000; }
  // REQUIRES: seconds >= 0.
  void advance(std::int64_t seconds) { offset_ms_ += seconds * 1000; }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
};

// "2024-05-01T12:00:00Z" for seconds since 1970-01-01 UTC.
std::string format_utc(std::int64_t seconds);

}  // namespace vx::devserver
