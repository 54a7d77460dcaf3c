#include "platform/linux/file_watcher_inotify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>

#include "log/log.h"
#include "platform/linux/file_watcher_notify_events.h"
#include "platform/linux/file_watcher_os_error.h"

namespace vx::file_watcher {
namespace {

constexpr std::string_view kTarget = "vellumox_sync::platform::file_watcher";

}  // namespace

Result<std::unique_ptr<InotifyFileWatcher>, std::string> InotifyFileWatcher::create(
    FileWatchHandler handler, FileWatcherOptions options) {
  OwnedFd notify_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!notify_fd.valid()) {
    return err(os_error_text(errno));
  }
  return reading(std::move(notify_fd), std::move(handler), std::move(options));
}

Result<std::unique_ptr<InotifyFileWatcher>, std::string> InotifyFileWatcher::reading(
    OwnedFd notify_fd, FileWatchHandler handler, FileWatcherOptions options) {
  OwnedFd wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake_fd.valid()) {
    return err(os_error_text(errno));
  }
  return std::unique_ptr<InotifyFileWatcher>(new InotifyFileWatcher(
      std::move(notify_fd), std::move(wake_fd), std::move(handler), std::move(options)));
}

InotifyFileWatcher::InotifyFileWatcher(OwnedFd notify_fd, OwnedFd wake_fd, FileWatchHandler handler,
                                       FileWatcherOptions options)
    : notify_fd_(std::move(notify_fd)),
      wake_fd_(std::move(wake_fd)),
      handler_(std::move(handler)),
      options_(std::move(options)),
      tree_(notify_fd_.get(), stop_.get_token()),
      debouncer_(options_.quiet_period) {
  reader_ = std::thread([this] { read_notifications(); });
  delivery_ = std::thread([this] { deliver_when_quiet(); });
}

InotifyFileWatcher::~InotifyFileWatcher() {
  // Wakes the delivery thread and a handler that waits on the token.
  stop_.request_stop();
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_.get(), &one, sizeof one);
  reader_.join();
  delivery_.join();
}

Result<void, std::string> InotifyFileWatcher::watch_recursive(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(folder, ec);
  if (ec) {
    return err(ec.message());
  }
  std::lock_guard lock(tree_mutex_);
  return tree_.add_root(absolute);
}

std::size_t InotifyFileWatcher::pending_paths() const {
  std::lock_guard lock(pending_mutex_);
  return debouncer_.pending_paths();
}

void InotifyFileWatcher::read_notifications() {
  // Large enough for many records per read; inotify never splits one.
  alignas(inotify_event) std::array<char, 64 * 1024> buffer;
  for (;;) {
    std::array<pollfd, 2> fds{{{notify_fd_.get(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      failed("waiting for file change notifications failed: " + os_error_text(errno));
      return;
    }
    if (fds[1].revents != 0) {
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) {
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        return;  // only a test's pipe ever hangs up
      }
      continue;
    }
    const ssize_t got = ::read(notify_fd_.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      failed("reading file change notifications failed: " + os_error_text(errno));
      return;
    }
    if (got == 0) {
      return;
    }
    const auto events = decode_notify_events(buffer.data(), static_cast<std::size_t>(got));
    std::lock_guard lock(tree_mutex_);
    for (const auto& event : events) {
      tree_.apply(event, *this);
    }
  }
}

void InotifyFileWatcher::deliver_when_quiet() {
  const std::stop_token stopping = stop_.get_token();
  std::unique_lock lock(pending_mutex_);
  while (!stopping.stop_requested()) {
    delivery_wakeup_.wait_for(lock, stopping, options_.check_interval, [] { return false; });
    if (stopping.stop_requested()) {
      return;
    }
    auto due = debouncer_.take_due(now());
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

void InotifyFileWatcher::call_handler(FileWatchDelivery delivery) {
  // The handler is the caller's code; an exception must not end the process
  // from a thread the caller does not own.
  try {
    handler_(std::move(delivery), stop_.get_token());
  } catch (const std::exception& e) {
    log::error(kTarget, "file watcher handler failed: {}", e.what());
  } catch (...) {
    log::error(kTarget, "file watcher handler failed");
  }
}

TimePoint InotifyFileWatcher::now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

void InotifyFileWatcher::changed(const std::filesystem::path& path) {
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_change(path, now());
}

void InotifyFileWatcher::overflowed() {
  log::warn(kTarget, "file change notifications overflowed; changes may have been missed");
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_overflow(now());
}

void InotifyFileWatcher::root_lost(const std::filesystem::path& root) {
  log::warn(kTarget, "the watched folder {} moved or was deleted; it is no longer watched",
            root.string());
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_root_lost(root);
}

void InotifyFileWatcher::failed(std::string error) {
  log::warn(kTarget, "{}", error);
  std::lock_guard lock(pending_mutex_);
  debouncer_.note_error(std::move(error));
}

}  // namespace vx::file_watcher

namespace vx {

Result<std::unique_ptr<FileWatcher>, std::string> create_file_watcher(FileWatchHandler handler,
                                                                      FileWatcherOptions options) {
  auto watcher = file_watcher::InotifyFileWatcher::create(std::move(handler), std::move(options));
  if (!watcher) {
    return err(std::move(watcher).error());
  }
  return std::unique_ptr<FileWatcher>(std::move(watcher).value());
}

}  // namespace vx
