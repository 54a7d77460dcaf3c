// Local deletions the service has not made yet: it could not be reached,
// failed, or refused them. Each waits on its own clock, as a failed
// transfer does (retry_policy.h), and counts as a change still waiting.
#pragma once

#include <cstddef>
#include <string>

#include "error/sync_error.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Records that the remote deletion of `key` failed with `error`: counted,
// with its cause and its next attempt. `what` names the file and the error
// for the log, which says it once per change of cause.
void record_deletion_failure(SyncEngine& engine, const std::string& key, const SyncError& error,
                             const std::string& what);

// After a poll that reached the service: tries again every pending deletion
// whose wait is over and whose file is still gone; forgets those whose file
// is back or whose row went (deleted or changed on the service meanwhile,
// which the poll has recorded). Held deletions wait for the user.
// REQUIRES: the engine outlives the task.
Task<void> retry_pending_deletions(SyncEngine& engine);

struct PendingDeletionCount {
  std::size_t waiting = 0;  // tried again on their own
  std::size_t refused = 0;  // waiting for "Sync Now"
};

// The pending deletions still to be made, after forgetting those that no
// longer apply.
PendingDeletionCount count_pending_deletions(SyncEngine& engine);

}  // namespace vx
