#include "platform/linux/file_watcher_tree.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/linux/file_watcher_os_error.h"
#include "platform/linux/path_prefix.h"

namespace vx::file_watcher {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kChangeEvents =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// A folder that vanished, was replaced by a file or a link, or cannot be read
// is simply not part of the tree.
bool is_skippable(int code) {
  return code == ENOENT || code == ENOTDIR || code == EACCES || code == EPERM || code == ELOOP;
}

}  // namespace

Result<void, std::string> WatchTree::add_root(const fs::path& root) {
  std::unordered_set<int> before;
  for (const auto& [watch, folder] : folders_) {
    before.insert(watch);
  }
  std::unordered_set<int> watches;
  if (auto failure = watch_folders(root, true, nullptr, watches)) {
    for (int watch : watches) {
      if (!before.count(watch)) {
        remove_watch(watch);
      }
    }
    return err(failure->folder == root ? failure->text : failure->describe());
  }
  roots_.push_back(root);
  return {};
}

void WatchTree::apply(const NotifyEvent& event, ChangeSink& sink) {
  if (event.mask & IN_Q_OVERFLOW) {
    sink.overflowed();
    rewatch_roots(sink);
    return;
  }
  const auto found = folders_.find(event.watch);
  if (found == folders_.end()) {
    return;
  }
  if ((event.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) &&
      std::find(roots_.begin(), roots_.end(), found->second) != roots_.end()) {
    lose_root(fs::path(found->second), sink);
    return;
  }
  if (event.mask & IN_IGNORED) {
    folders_.erase(found);
    return;
  }
  if (event.name.empty()) {
    return;
  }
  const fs::path path = found->second / event.name;
  sink.changed(path);
  if (!(event.mask & IN_ISDIR)) {
    return;
  }
  if (event.mask & IN_MOVED_FROM) {
    // It may have left the tree; if it moved within, IN_MOVED_TO follows.
    forget_folders_below(path);
  }
  if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
    std::unordered_set<int> watches;
    if (auto failure = watch_folders(path, false, &sink, watches)) {
      sink.failed("failed to watch " + failure->describe());
    }
  }
}

std::optional<WatchFailure> WatchTree::watch_folders(const fs::path& folder, bool is_root,
                                                     ChangeSink* report,
                                                     std::unordered_set<int>& watches) {
  std::optional<WatchFailure> failure;
  std::vector<fs::path> pending{folder};
  while (!pending.empty() && !stopping_.stop_requested()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    const bool current_is_root = is_root && current == folder;
    // Watch before listing: an entry created in between is then both listed
    // and notified, never neither.
    if (!failure) {
      const int watch = add_watch(current, current_is_root, failure);
      if (watch >= 0) {
        watches.insert(watch);
      } else if (current_is_root || !report) {
        // Nothing is watched here, and nothing needs to be reported.
        continue;
      }
    } else if (!report) {
      break;
    }
    std::error_code ec;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      if (report) {
        report->changed(it->path());
      }
      std::error_code type_ec;
      if (it->symlink_status(type_ec).type() == fs::file_type::directory) {
        pending.push_back(it->path());
      }
    }
  }
  return failure;
}

int WatchTree::add_watch(const fs::path& folder, bool is_root,
                         std::optional<WatchFailure>& failure) {
  // The root may be a link to the folder the user chose; nothing below it is
  // followed.
  const std::uint32_t mask =
      kChangeEvents | IN_ONLYDIR | (is_root ? IN_MOVE_SELF | IN_DELETE_SELF : IN_DONT_FOLLOW);
  const int watch = ::inotify_add_watch(notify_fd_, folder.c_str(), mask);
  if (watch < 0) {
    const int code = errno;
    if (is_root || !is_skippable(code)) {
      failure = WatchFailure{folder, os_error_text(code)};
    }
    return -1;
  }
  // A folder that is watched already keeps its watch; only its path changes.
  folders_.insert_or_assign(watch, folder);
  return watch;
}

void WatchTree::lose_root(const fs::path& root, ChangeSink& sink) {
  // The kernel would go on reporting the moved tree under names built from
  // where it used to be.
  forget_folders_below(root);
  std::erase(roots_, root);
  sink.root_lost(root);
}

void WatchTree::forget_folders_below(const fs::path& folder) {
  std::vector<int> gone;
  for (const auto& [watch, path] : folders_) {
    if (is_at_or_below(path, folder)) {
      gone.push_back(watch);
    }
  }
  for (int watch : gone) {
    remove_watch(watch);
  }
}

void WatchTree::rewatch_roots(ChangeSink& sink) {
  std::unordered_set<int> current;
  for (const auto& root : roots_) {
    if (auto failure = watch_folders(root, true, nullptr, current)) {
      sink.failed("failed to watch " + failure->describe());
    }
  }
  if (stopping_.stop_requested()) {
    return;
  }
  // Watches not met again belong to folders that vanished or left the tree
  // while notifications were lost.
  std::vector<int> stale;
  for (const auto& [watch, folder] : folders_) {
    if (!current.count(watch)) {
      stale.push_back(watch);
    }
  }
  for (int watch : stale) {
    remove_watch(watch);
  }
}

void WatchTree::remove_watch(int watch) {
  // Fails harmlessly when the kernel dropped the watch already.
  ::inotify_rm_watch(notify_fd_, watch);
  folders_.erase(watch);
}

}  // namespace vx::file_watcher
