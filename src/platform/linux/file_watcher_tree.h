// WatchTree: the inotify watches of the watched folder trees, and how a
// notification becomes changed paths. It keeps one watch per folder and
// follows the tree as folders appear, move and vanish.
// REQUIRES: external synchronization.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "error/result.h"
#include "platform/linux/file_watcher_notify_events.h"

namespace vx::file_watcher {

// A folder that could not be watched, for a reason other than its being
// gone or unreadable.
struct WatchFailure {
  std::filesystem::path folder;
  std::string text;  // the operating system's error text

  std::string describe() const { return folder.string() + ": " + text; }
};

// Where the tree reports what it learns.
class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  virtual void changed(const std::filesystem::path& path) = 0;
  virtual void overflowed() = 0;
  virtual void failed(std::string error) = 0;
  virtual void root_lost(const std::filesystem::path& root) = 0;
};

class WatchTree {
 public:
  // `notify_fd` is borrowed; a walk gives up early once `stopping` is
  // requested.
  WatchTree(int notify_fd, std::stop_token stopping)
      : notify_fd_(notify_fd), stopping_(std::move(stopping)) {}

  // Watches `root` and every folder below it (symbolic links below `root`
  // are not followed; unreadable or vanished folders are skipped). On
  // failure the watches added by this call are removed again and the error
  // names the folder concerned, unless it is `root` itself.
  [[nodiscard]] Result<void, std::string> add_root(const std::filesystem::path& root);

  // Applies one notification: reports the path it concerns; watches a folder
  // that appeared and reports everything inside it; forgets a folder that
  // moved away; on a queue overflow reports it and re-walks every root so
  // that folders created meanwhile are watched and moved ones are renamed.
  // A root that moved or was deleted is reported and no longer followed.
  void apply(const NotifyEvent& event, ChangeSink& sink);

  std::size_t watched_folders() const { return folders_.size(); }

 private:
  // Watches `folder` and the folders below it, recording every watch in
  // `watches`; reports every entry found below `folder` to `report` when it
  // is non-null. Returns the first failure that is not about a single
  // vanished or unreadable folder; after one, no further watches are
  // attempted, but reporting goes on.
  std::optional<WatchFailure> watch_folders(const std::filesystem::path& folder, bool is_root,
                                            ChangeSink* report, std::unordered_set<int>& watches);
  // Adds (or renames) the watch of one folder. Returns it, or -1 with
  // `failure` set when the caller must hear of the failure (always for the
  // root).
  int add_watch(const std::filesystem::path& folder, bool is_root,
                std::optional<WatchFailure>& failure);
  void forget_folders_below(const std::filesystem::path& folder);
  void lose_root(const std::filesystem::path& root, ChangeSink& sink);
  void rewatch_roots(ChangeSink& sink);
  void remove_watch(int watch);

  int notify_fd_;
  std::stop_token stopping_;
  std::vector<std::filesystem::path> roots_;
  std::unordered_map<int, std::filesystem::path> folders_;  // watch -> folder
};

}  // namespace vx::file_watcher
