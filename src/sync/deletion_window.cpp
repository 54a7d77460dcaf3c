/*
 * Gathers deleted paths under one mutex until no more have come for the quiet period. Adding paths
 * pushes the due time back, taking empties the window, and restoring merges a taken set with
 * whatever was added in between.
 */
#include "sync/deletion_window.h"

#include <utility>

namespace vx {

void DeletionWindow::add(const std::vector<std::string>& keys,
                         const std::unordered_set<std::string>& reappeared, Clock::TimePoint now,
                         std::int64_t rows_now) {
  std::lock_guard lock(mutex_);
  if (keys.empty() && keys_.empty()) {
    return;  // new files alone open no window
  }
  reappeared_.insert(reappeared.begin(), reappeared.end());
  if (keys.empty()) {
    return;
  }
  // Only the first paths set this: with 100 rows then and 40 at a later add, it stays 100.
  if (keys_.empty()) {
    rows_at_start_ = rows_now;
  }
  keys_.insert(keys.begin(), keys.end());
  due_ = now + kQuietPeriod;
}

std::optional<Clock::TimePoint> DeletionWindow::due_at() const {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) {
    return std::nullopt;
  }
  return due_;
}

std::size_t DeletionWindow::size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

DeletionWindow::Contents DeletionWindow::take() {
  std::lock_guard lock(mutex_);
  Contents contents{{keys_.begin(), keys_.end()}, std::move(reappeared_), rows_at_start_};
  keys_.clear();
  // A moved-from set has unspecified contents, so it is emptied explicitly.
  reappeared_.clear();
  rows_at_start_ = 0;
  due_.reset();
  return contents;
}

void DeletionWindow::restore(Contents contents, Clock::TimePoint due) {
  std::lock_guard lock(mutex_);
  reappeared_.merge(contents.reappeared);
  if (contents.keys.empty()) {
    return;
  }
  if (keys_.empty()) {
    rows_at_start_ = contents.rows_at_start;
    due_ = due;
  }
  keys_.insert(contents.keys.begin(), contents.keys.end());
}

}  // namespace vx
