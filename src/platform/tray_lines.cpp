/*
 * Joins input chunks into lines by keeping the unfinished tail in pending_ between calls, and
 * converts deadlines into int millisecond waits.
 */
#include "platform/tray_lines.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vx::platform {

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const char c : bytes) {
    if (c == '\n') {
      lines.push_back(without_cr(std::exchange(pending_, {})));
    } else if (pending_.size() < kMaxLine) {
      // Once the line is full, further bytes are dropped up to the next line break.
      pending_.push_back(c);
    }
  }
  return lines;
}

std::optional<std::string> LineSplitter::finish() {
  if (pending_.empty()) {
    return std::nullopt;
  }
  return without_cr(std::exchange(pending_, {}));
}

std::string LineSplitter::without_cr(std::string line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) {
    return 0;
  }
  // Rounding down would turn 0.3 ms into 0 and end a wait before the deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

}  // namespace vx::platform
