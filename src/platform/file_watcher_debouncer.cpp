/*
 * Gathers changes, overflows, lost roots and errors until take_due turns them into deliveries.
 * Errors and a lost root go out at the next call, while paths and overflows wait for their quiet
 * period.
 */
#include "platform/file_watcher_debouncer.h"

#include <utility>

#include "platform/linux/path_prefix.h"

namespace vx::file_watcher {

void Debouncer::note_change(const std::filesystem::path& path, TimePoint now) {
  // Overwriting the time restarts the wait: with a quiet period of 2000 ms, changes at 0 and 1500
  // ms make the path due at 3500 ms.
  last_change_.insert_or_assign(path, now);
}

void Debouncer::note_overflow(TimePoint now) {
  last_overflow_ = now;
}

void Debouncer::note_root_lost(const std::filesystem::path& root) {
  // Paths below the root were built from where it used to be.
  std::erase_if(last_change_, [&](const auto& entry) { return is_at_or_below(entry.first, root); });
  root_lost_ = true;
}

void Debouncer::note_error(std::string error) {
  errors_.push_back(std::move(error));
}

std::vector<FileWatchDelivery> Debouncer::take_due(TimePoint now) {
  std::vector<FileWatchDelivery> due;
  if (!errors_.empty()) {
    FileWatchDelivery failures;
    failures.errors = std::exchange(errors_, {});
    due.push_back(std::move(failures));
  }

  if (root_lost_) {
    FileWatchDelivery lost;
    lost.root_lost = true;
    root_lost_ = false;
    due.push_back(std::move(lost));
  }

  FileWatchDelivery changes;
  for (auto it = last_change_.begin(); it != last_change_.end();) {
    if (is_quiet(it->second, now)) {
      changes.paths.push_back(it->first);
      // Erasing invalidates the iterator, so the loop continues from the one erase returns.
      it = last_change_.erase(it);
    } else {
      ++it;
    }
  }
  if (last_overflow_ && is_quiet(*last_overflow_, now)) {
    changes.overflow = true;
    last_overflow_.reset();
  }
  if (!changes.paths.empty() || changes.overflow) {
    due.push_back(std::move(changes));
  }
  return due;
}

}  // namespace vx::file_watcher
