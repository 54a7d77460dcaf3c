/*
 * Runs a reader thread that polls the inotify descriptor together with an eventfd, decodes what it
 * reads and applies each event to the watch tree. The tree calls back into this object, which
 * forwards to the delivery loop, whose own thread calls the handler. Adding a folder walks it on
 * the caller's thread, so a mutex serializes that walk with the reader. Teardown stops the
 * delivery loop first, then wakes and joins the reader.
 */
#include "platform/linux/file_watcher_inotify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/linux/file_watcher_notify_events.h"
#include "platform/linux/file_watcher_os_error.h"

namespace vx::file_watcher {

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
      delivery_(std::move(handler), std::move(options)),
      tree_(notify_fd_.get(), delivery_.stop_token()) {
  // Started last, since the thread uses the descriptors, the delivery loop and the tree at once.
  reader_ = std::thread([this] { read_notifications(); });
}

InotifyFileWatcher::~InotifyFileWatcher() {
  // The stop request also cuts short a folder walk the reader may be in, since the tree checks the
  // same token; otherwise the join could wait for a whole large tree.
  delivery_.stop();
  const std::uint64_t one = 1;
  // Makes the eventfd readable, which ends a poll that otherwise waits without a timeout.
  [[maybe_unused]] const auto written = ::write(wake_fd_.get(), &one, sizeof one);
  reader_.join();
}

Result<void, std::string> InotifyFileWatcher::watch_recursive(const std::filesystem::path& folder) {
  std::error_code ec;
  // Reported paths are built from the root's, so a relative one is resolved before the working
  // directory can change.
  const auto absolute = std::filesystem::absolute(folder, ec);
  if (ec) {
    return err(ec.message());
  }
  // Held for the whole walk, so the reader applies no event from a new watch before the tree has
  // recorded it.
  std::lock_guard lock(tree_mutex_);
  return tree_.add_root(absolute);
}

std::size_t InotifyFileWatcher::pending_paths() const {
  return delivery_.pending_paths();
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
    // Checked before the notifications, so a wake ends the thread even with records still queued.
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

void InotifyFileWatcher::changed(const std::filesystem::path& path) {
  delivery_.changed(path);
}

void InotifyFileWatcher::overflowed() {
  delivery_.overflowed();
}

void InotifyFileWatcher::root_lost(const std::filesystem::path& root) {
  delivery_.root_lost(root);
}

void InotifyFileWatcher::failed(std::string error) {
  delivery_.failed(std::move(error));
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
