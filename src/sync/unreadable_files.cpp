/*
 * Keeps one set of keys, with the same mutex held in every method; noting a key twice counts it
 * once, and clearing an absent one changes nothing.
 */
#include "sync/unreadable_files.h"

#include <utility>

namespace vx {

void UnreadableFiles::note(const std::string& key) {
  std::lock_guard lock(mutex_);
  keys_.insert(key);
}

void UnreadableFiles::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  keys_.erase(key);
}

void UnreadableFiles::replace(std::unordered_set<std::string> keys) {
  std::lock_guard lock(mutex_);
  keys_ = std::move(keys);
}

std::size_t UnreadableFiles::count() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

}  // namespace vx
