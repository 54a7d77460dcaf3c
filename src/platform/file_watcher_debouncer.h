// Debouncer: the time logic of the file watcher, free of threads and of the
// operating system. It remembers when each path last changed and hands out
// the paths that have been quiet for the quiet period.
// REQUIRES: external synchronization.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_watcher.h"

namespace vx::file_watcher {

using TimePoint = std::chrono::steady_clock::time_point;

class Debouncer {
 public:
  explicit Debouncer(std::chrono::milliseconds quiet_period) : quiet_period_(quiet_period) {}

  // Records a change of `path` at `now`; an earlier pending change of the
  // same path restarts its quiet period.
  void note_change(const std::filesystem::path& path, TimePoint now);
  // Records that notifications were lost at `now`; delivered as `overflow`
  // once that, too, has been quiet for the quiet period.
  void note_overflow(TimePoint now);
  // Records that the watched root `root` moved or vanished: pending changes
  // below it are dropped, and the loss is delivered at the next check,
  // without a quiet period.
  void note_root_lost(const std::filesystem::path& root);
  // Records a watcher failure; errors are delivered at the next check,
  // without a quiet period.
  void note_error(std::string error);

  // Removes and returns what is due at `now`: a delivery of errors, if any,
  // followed by a delivery of the quiet paths (and the overflow), if any.
  // A path is quiet iff `now` - its last change >= the quiet period.
  std::vector<FileWatchDelivery> take_due(TimePoint now);

  std::size_t pending_paths() const { return last_change_.size(); }

 private:
  bool is_quiet(TimePoint last, TimePoint now) const { return now - last >= quiet_period_; }

  std::chrono::milliseconds quiet_period_;
  std::map<std::filesystem::path, TimePoint> last_change_;
  std::optional<TimePoint> last_overflow_;
  std::vector<std::string> errors_;
  bool root_lost_ = false;
};

}  // namespace vx::file_watcher
