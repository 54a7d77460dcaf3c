// Items handed out one at a time to workers on any thread, in order; each
// item goes to exactly one worker.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vx {

template <class T>
class WorkQueue {
 public:
  explicit WorkQueue(std::vector<T> items) : items_(std::move(items)) {}

  // The next item not yet handed out, if any. Any thread.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    if (next_ == items_.size()) {
      return std::nullopt;
    }
    return std::move(items_[next_++]);
  }

 private:
  std::mutex mutex_;
  std::vector<T> items_;
  std::size_t next_ = 0;
};

}  // namespace vx
