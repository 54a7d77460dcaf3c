// Spreads bytes over time at a fixed rate, for the fault rule that makes a
// transfer slow: after each piece, pace() sleeps until the bytes so far are
// due.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace vx::devserver {

class Pacer {
 public:
  // REQUIRES: bytes_per_sec > 0.
  explicit Pacer(std::int64_t bytes_per_sec)
      : rate_(bytes_per_sec), start_(std::chrono::steady_clock::now()) {}

  // A piece of at most `wanted` bytes that keeps the pace smooth: about a
  // tenth of a second's worth, at least one byte.
  std::size_t piece(std::size_t wanted) const {
    return std::min(wanted, static_cast<std::size_t>(std::max<std::int64_t>(rate_ / 10, 1)));
  }

  // Counts `bytes` more and waits until they are due.
  void pace(std::size_t bytes) {
    sent_ += static_cast<std::int64_t>(bytes);
    const auto due = start_ + std::chrono::nanoseconds(sent_ * 1'000'000'000 / rate_);
    std::this_thread::sleep_until(due);
  }

 private:
  std::int64_t rate_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t sent_ = 0;
};

}  // namespace vx::devserver
