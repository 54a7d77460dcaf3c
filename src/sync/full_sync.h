// The full sync pass: record every local change, fetch the remote ones, then
// work off every row that still needs an action.
#pragma once

#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Sends Syncing "Scanning local files...", scans the folder, polls the
// service, dispatches the pending rows, then handles the files that
// vanished (local_deletions.h); reports
// the settled status and logs "full sync complete". Uploads come before
// deletions, so a file renamed while the client was away is on the service
// under its new name before the old one goes. A poll that fails does not
// end the pass, but then nothing is uploaded or deleted: on a view of the
// service that old, either could replace or remove a version made
// elsewhere. Does nothing but report when the sync folder is not present.
// Once the engine is stopping, no further stage or row is started.
// REQUIRES: the engine outlives the task.
Task<void> full_sync(SyncEngine& engine);

// Which of the pending rows' transfers may go: all of them, or, after a
// poll that failed, only those that bring the service's versions here.
enum class PendingScope { All, DownloadsOnly };

// Works off the pending rows whose retry wait is over (retry_policy.h) in
// query order (newest local change first),
// at most max_concurrency at a time, each holding a permit of the transfer
// gate: uploads for local_newer and local_only (with `scope` All); downloads
// (or, with cloud_filter and not pinned, a placeholder row) for
// remote_newer and remote_only; conflict copy then download for conflict;
// nothing otherwise. Returns when every row has been handled, or once the
// engine is stopping.
Task<void> process_pending(SyncEngine& engine, PendingScope scope = PendingScope::All);

}  // namespace vx
