// Local changes between full passes: the watcher's deliveries become batches
// of paths, which the engine loop hands to handle_path_batch one at a time.
#pragma once

#include <filesystem>
#include <stop_token>
#include <vector>

#include "platform/file_watcher.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

inline constexpr std::size_t kPathBatchCapacity = 256;

struct PathBatch {
  // Distinct absolute paths in no particular order: none ignored, except
  // ignored names that were gone when delivered (a folder such as ".notes"
  // may hold synced files).
  std::vector<std::filesystem::path> paths;
  // The watcher lost notifications: only a full pass finds every change.
  bool rescan = false;
  // The sync folder itself moved or vanished: the watcher no longer follows
  // it, and live handling must stop until the folder is back.
  bool root_lost = false;
};

// The watcher's handler: drops a delivery of errors; otherwise queues the
// delivery's paths that are not ignored, or gone (and the lost-notification flag) as
// one batch, waiting while the channel is full, or until `stopping`.
// Runs on the watcher's thread. REQUIRES: the runtime is running.
void on_watcher_delivery(FileWatchDelivery delivery, std::stop_token stopping,
                         const RuntimeHandle& runtime, const Sender<PathBatch>& batches);

// Nothing while the sync folder is not present. Otherwise each path of the
// batch below the sync folder is looked at once: the sizes of its regular
// files are read, the stability delay passes once, and the files whose size
// held and whose contents differ from their row are recorded
// (classify_local_content) and uploaded when that says local_newer or
// local_only, at most max_concurrency at a time, once the change feed has
// been read within kFreshPollAge (read now when it has not; when it cannot
// be, the files are only recorded). Then the paths that are gone (or no
// regular file) join the deletion window (windowed_deletions.h), with the
// contents of the batch's changed files, which a rename does not count
// towards the mass-delete guard. Then, if the batch asks for it and
// credentials are usable, a full sync pass runs.
// Takes no new file once the engine is stopping.
// REQUIRES: the engine outlives the task.
Task<void> handle_path_batch(SyncEngine& engine, PathBatch batch);

}  // namespace vx
