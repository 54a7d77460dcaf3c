// Files in the sync folder that could not be read the last time they were
// looked at. They have no row to fail in (or an old one that says nothing
// of the new contents), so without this set the status line would call the
// folder synced while they are not.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>

namespace vx {

// Thread-safe: the scan runs on the file pool, watcher batches on the
// runtime.
class UnreadableFiles {
 public:
  void note(const std::string& key);
  // The file at `key` was read, or is gone.
  void clear(const std::string& key);
  // After a scan that looked at every file: exactly `keys` are unreadable.
  void replace(std::unordered_set<std::string> keys);
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> keys_;
};

}  // namespace vx
