#include "sync/interrupted_transfers.h"

#include "log/log.h"

namespace vx {

void resume_interrupted_transfers(SyncEngine& engine) {
  auto pending = engine.store.get_pending();
  if (!pending) {
    return;
  }
  for (const SyncStateRecord& row : *pending) {
    SyncStatus resumed;
    if (row.status == SyncStatus::Uploading) {
      resumed = row.remote_id ? SyncStatus::LocalNewer : SyncStatus::LocalOnly;
    } else if (row.status == SyncStatus::Downloading && row.remote_id) {
      resumed = SyncStatus::RemoteNewer;
    } else {
      continue;
    }
    log::info(kSyncLog, "resuming interrupted transfer of {}", row.relative_path);
    (void)engine.store.update_status(row.relative_path, resumed);
  }
}

}  // namespace vx
