/*
 * Runs the thread that passes debounced changes to the handler. Notifications are recorded in the
 * debouncer under a mutex; the thread takes what is due under the same mutex and calls the handler
 * without it. Stopping ends the loop and drops what was not yet delivered.
 */
#include "platform/file_watcher_delivery.h"

#include <exception>

#include "log/log.h"
#include "text/path_text.h"

namespace vx::file_watcher {
namespace {}  // namespace

// The thread starts at once and uses the other members, so delivery_ must be initialised last.
DeliveryLoop::DeliveryLoop(FileWatchHandler handler, FileWatcherOptions options)
    : handler_(std::move(handler)),
      options_(std::move(options)),
      debouncer_(options_.quiet_period),
      delivery_([this] { deliver_when_quiet(); }) {}

DeliveryLoop::~DeliveryLoop() {
  stop();
}

void DeliveryLoop::stop() {
  // Ends a handler that watches the token, then wakes the delivery thread;
  // passing through the mutex orders the wake-up after its check.
  stop_.request_stop();
  { std::lock_guard lock(pending_mutex_); }
  delivery_wakeup_.notify_all();
  // After the first join this is false, so the destructor may call stop again.
  if (delivery_.joinable()) {
    delivery_.join();
  }
}

std::size_t DeliveryLoop::pending_paths() const {
  std::lock_guard lock(pending_mutex_);
  return debouncer_.pending_paths();
}

void DeliveryLoop::deliver_when_quiet() {
  const std::stop_token stopping = stop_.get_token();
  std::unique_lock lock(pending_mutex_);
  while (!stopping.stop_requested()) {
    // A new change does not wake the thread; only the interval or a stop does. With 500 ms checks
    // and a 2000 ms quiet period, a path goes out roughly 2000 to 2500 ms after its last change,
    // if the handler is not busy.
    delivery_wakeup_.wait_for(lock, options_.check_interval,
                              [&] { return stopping.stop_requested(); });
    if (stopping.stop_requested()) {
      return;
    }
    auto due = debouncer_.take_due(now());
    // Released so that notifications can still be recorded while the handler blocks.
    lock.unlock();
    for (auto& delivery : due) {
      if (stopping.stop_requested()) {
        return;
      }
      call_handler(std::move(delivery));
    }
    lock.lock();
  }
}

void DeliveryLoop::call_handler(FileWatchDelivery delivery) {
  // The handler is the caller's code; an exception must not end the process
  // from a thread the caller does not own.
  try {
    handler_(std::move(delivery), stop_.get_token());
  } catch (const std::exception& e) {
    log::error(log::kPlatformWatcher, "file watcher handler failed: {}", e.what());
  } catch (...) {
    log::error(log::kPlatformWatcher, "file watcher handler failed");
  }
}

TimePoint DeliveryLoop::now() const {
  return options_.clock ? options_.clock->now() : std::chrono::steady_clock::now();
}

void DeliveryLoop::changed(const std::filesystem::path& path) {
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_change(path, now());
}

void DeliveryLoop::overflowed() {
  log::warn(log::kPlatformWatcher,
            "file change notifications overflowed; changes may have been missed");
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_overflow(now());
}

void DeliveryLoop::root_lost(const std::filesystem::path& root) {
  log::warn(log::kPlatformWatcher,
            "the watched folder {} moved or was deleted; it is no longer watched",
            path_utf8_lossy(root));
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_root_lost(root);
}

void DeliveryLoop::failed(std::string error) {
  // Logged first, because the text is moved into the debouncer below.
  log::warn(log::kPlatformWatcher, "{}", error);
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_error(std::move(error));
}

}  // namespace vx::file_watcher
