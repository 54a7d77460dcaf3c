// The remote half of change detection: follows the service's change feed.
#pragma once

#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Asks the change feed for everything since the stored cursor, writes a row
// for every changed file (remote_only, remote_newer, conflict, synced, or a
// placeholder row with cloud_filter), trashes the local copies of deleted
// files and stores the new cursor. Names the service sends that could leave
// the sync folder or that are ignored are skipped with a warning. A feed
// that fails, or an entry whose row could not be written, leaves the cursor
// as it was (the feed fails with Offline, or LoginRequired when the session
// cannot be renewed). True iff every change the feed reported is in the
// rows and the cursor moved past them; the time of that is the engine's
// last poll.
// REQUIRES: the engine outlives the task.
Task<bool> poll_remote(SyncEngine& engine);

}  // namespace vx
