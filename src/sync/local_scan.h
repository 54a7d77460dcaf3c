// The local half of change detection: walks the whole sync folder and
// records every file whose contents may have changed in its sync_state row.
#pragma once

#include "sync/sync_engine.h"

namespace vx {

// Looks at every regular file below the sync folder that is not ignored:
// skips it when its row is synced with the same mtime and size, or when it
// is a placeholder never fetched (cloud_filter, empty, row not hydrated);
// otherwise hashes it and writes its row as local_only (new), local_newer
// (changed, known to the service) or with its old status (same contents).
// Never contacts the service and never touches a file. Failures are confined
// to one file and logged as warnings. Blocks the calling thread meanwhile.
void scan_local_files(SyncEngine& engine);

}  // namespace vx
