/*
 * Holds one callback at a time: watch() stores it, emit() calls it, and a stop marks the watch and
 * releases the callback at once or, when deferred, in complete_stop(). The Watch handed to the
 * caller only forwards to its owner, so the watcher must outlive it.
 */
#include "platform/sim/sim_attribute_watcher.h"

namespace vx::platform::sim {

class SimAttributeWatcher::Watch final : public AttributeWatch {
 public:
  explicit Watch(SimAttributeWatcher& owner) : owner_(owner) {}
  ~Watch() override { owner_.stop(false); }
  void request_stop() override { owner_.stop(true); }

 private:
  SimAttributeWatcher& owner_;
};

void SimAttributeWatcher::fail_watch(OsError error) {
  std::lock_guard lock(mutex_);
  watch_failure_ = std::move(error);
}

void SimAttributeWatcher::defer_stop(bool deferred) {
  std::lock_guard lock(mutex_);
  deferred_ = deferred;
}

void SimAttributeWatcher::complete_stop() {
  // Declared before the lock, so it is destroyed after the mutex is released; whatever the
  // callback captured may then call back into the watcher as it is destroyed.
  std::shared_ptr<AttributeChangeCallback> released;
  std::lock_guard lock(mutex_);
  if (stop_requested_) {
    released = std::move(callback_);
  }
}

bool SimAttributeWatcher::watching() const {
  std::lock_guard lock(mutex_);
  return callback_ != nullptr && !stop_requested_;
}

bool SimAttributeWatcher::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stop_requested_;
}

std::filesystem::path SimAttributeWatcher::root() const {
  std::lock_guard lock(mutex_);
  return root_;
}

bool SimAttributeWatcher::emit(std::vector<std::filesystem::path> paths) {
  std::shared_ptr<AttributeChangeCallback> callback;
  {
    std::lock_guard lock(mutex_);
    // A deferred stop leaves callback_ set, so the flag has to be tested as well as the pointer.
    if (stop_requested_) {
      return false;
    }
    // The copy keeps the callback alive if a stop comes while it runs, and calling it without the
    // mutex lets it use the watcher.
    callback = callback_;
  }
  if (!callback) {
    return false;
  }
  (*callback)(std::move(paths));
  return true;
}

Result<std::unique_ptr<AttributeWatch>, OsError> SimAttributeWatcher::watch(
    const std::filesystem::path& root, AttributeChangeCallback on_change) {
  std::lock_guard lock(mutex_);
  if (watch_failure_) {
    return err(*watch_failure_);
  }
  root_ = root;
  stop_requested_ = false;
  callback_ = std::make_shared<AttributeChangeCallback>(std::move(on_change));
  return std::unique_ptr<AttributeWatch>(std::make_unique<Watch>(*this));
}

void SimAttributeWatcher::stop(bool requested_by_watch) {
  std::shared_ptr<AttributeChangeCallback> released;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  stop_requested_ = true;
  // Deferral applies to request_stop() alone; destroying the Watch passes false and releases the
  // callback even without complete_stop().
  if (!deferred_ || !requested_by_watch) {
    released = std::move(callback_);
  }
}

}  // namespace vx::platform::sim
