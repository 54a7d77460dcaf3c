// Recovery from a run that ended in the middle of a transfer.
#pragma once

#include "sync/sync_engine.h"

namespace vx {

// Rows left uploading or downloading by an earlier run get back the status
// that sends them to the transfer again (local_newer or local_only,
// remote_newer), so an abrupt end of the process loses no change; temporary
// download files it left are removed, since no later download may claim them
// again (the file may have been deleted on the service meanwhile).
// REQUIRES: no transfer of this engine runs yet.
void resume_interrupted_transfers(SyncEngine& engine);

// Only the rows: also after a transfer gave up because the session could
// not be renewed, so that the next pass sends them again.
// REQUIRES: no transfer of this engine runs.
void return_interrupted_rows(SyncEngine& engine);

}  // namespace vx
