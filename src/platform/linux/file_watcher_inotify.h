// InotifyFileWatcher: the Linux FileWatcher. Its reader thread drains the
// inotify descriptor into the watch tree, which reports into the delivery
// loop.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/file_watcher.h"
#include "platform/file_watcher_delivery.h"
#include "platform/linux/file_watcher_fd.h"
#include "platform/linux/file_watcher_tree.h"

namespace vx::file_watcher {

class InotifyFileWatcher final : public FileWatcher, private ChangeSink {
 public:
  // A watcher on a new inotify instance.
  [[nodiscard]] static Result<std::unique_ptr<InotifyFileWatcher>, std::string> create(
      FileWatchHandler handler, FileWatcherOptions options);
  // A watcher that reads inotify records from `notify_fd`: an inotify
  // instance, or in tests the read end of a pipe carrying made-up records.
  [[nodiscard]] static Result<std::unique_ptr<InotifyFileWatcher>, std::string> reading(
      OwnedFd notify_fd, FileWatchHandler handler, FileWatcherOptions options);

  ~InotifyFileWatcher() override;

  [[nodiscard]] Result<void, std::string> watch_recursive(
      const std::filesystem::path& folder) override;

  // Paths noted but not yet delivered (lets tests hold a manual clock still
  // until every notification has been read).
  std::size_t pending_paths() const;

 private:
  InotifyFileWatcher(OwnedFd notify_fd, OwnedFd wake_fd, FileWatchHandler handler,
                     FileWatcherOptions options);

  void read_notifications();

  // ChangeSink, called by the tree with tree_mutex_ held.
  void changed(const std::filesystem::path& path) override;
  void overflowed() override;
  void failed(std::string error) override;
  void root_lost(const std::filesystem::path& root) override;

  OwnedFd notify_fd_;
  OwnedFd wake_fd_;  // an eventfd: written once to end the reader
  DeliveryLoop delivery_;

  // Lock order: tree_mutex_ before the delivery loop's own.
  std::mutex tree_mutex_;
  WatchTree tree_;  // guarded by tree_mutex_

  std::thread reader_;
};

}  // namespace vx::file_watcher
