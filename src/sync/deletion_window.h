// Local deletions found between full passes wait here until no further one
// has come for a quiet period, so that a deletion that reaches the engine in
// many small watcher batches meets the mass-delete guard as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "clock/clock.h"

namespace vx {

class DeletionWindow {
 public:
  // How long no deletion may have come before the window is applied.
  static constexpr auto kQuietPeriod = std::chrono::seconds(10);

  // What the window gathered, taken as one.
  struct Contents {
    std::vector<std::string> keys;  // paths that are gone, each once
    // Contents of files that appeared meanwhile: a rename or move.
    std::unordered_set<std::string> reappeared;
    // The number of rows when the first deletion came: the guard compares
    // the whole window with it, as later slices find fewer rows left.
    std::int64_t rows_at_start = 0;
  };

  // Adds gone paths (and contents that reappeared) at `now`; `rows_now` is
  // taken as the window's start when it was empty. Any thread.
  void add(const std::vector<std::string>& keys, const std::unordered_set<std::string>& reappeared,
           Clock::TimePoint now, std::int64_t rows_now);
  // When the window is to be applied: nothing while it is empty. Any thread.
  std::optional<Clock::TimePoint> due_at() const;
  // The gone paths waiting. Any thread.
  std::size_t size() const;
  // Empties the window. Any thread.
  Contents take();
  // Puts taken contents back, due at `due` (later contents keep theirs).
  // Any thread.
  void restore(Contents contents, Clock::TimePoint due);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> keys_;
  std::unordered_set<std::string> reappeared_;
  std::int64_t rows_at_start_ = 0;
  std::optional<Clock::TimePoint> due_;
};

}  // namespace vx
