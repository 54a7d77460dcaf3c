// Local deletions found between full passes (watcher batches, an upload
// whose file vanished before its turn) are not sent at once: they gather in
// the engine's deletion window until no further one has come for its quiet
// period, and then pass the mass-delete guard as one.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Settles the rows of the gone paths (their own, or the rows below them as
// a folder) that need no service at once (settle_locally), and adds those
// to be deleted remotely to the deletion window, with the contents that
// reappeared under other names meanwhile (a rename or move). Runs on
// file_work.
// REQUIRES: the engine outlives the task.
Task<void> note_gone_paths(SyncEngine& engine, std::vector<std::string> keys,
                           std::unordered_set<std::string> reappeared);

// Empties the window and applies the deletions it held (local_deletions.h),
// the guard counting the whole window against the rows at its start. Only
// on a fresh view of the service: when the change feed cannot be read, the
// window waits a poll interval. When the guard would hold, a full pass runs
// instead, which sees the whole folder and so every rename.
// REQUIRES: signed in as the folder's account; the engine outlives the task.
Task<void> apply_deletion_window(SyncEngine& engine);

}  // namespace vx
