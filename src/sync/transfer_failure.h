#pragma once

#include <string>

#include "db/sync_status.h"
#include "error/sync_error.h"
#include "sync/retry_policy.h"
#include "sync/sync_engine.h"

namespace vx {

// Counts a failed transfer against its row, records its cause and when it
// is tried again (retry_policy.h), and keeps the status that sends the row
// to the transfer again (`retry_as`). As an error row nothing would ever try
// it again, and the folder and the account would stay apart while the tray
// reports every file synced. `what` names the file and the error for the
// log, which says it once per change of cause (log_failure).
void record_transfer_failure(SyncEngine& engine, const std::string& key, SyncStatus retry_as,
                             Failure failure, const std::string& what);
// The same with the cause of a failed request.
void record_transfer_failure(SyncEngine& engine, const std::string& key, SyncStatus retry_as,
                             const SyncError& error, const std::string& what);

}  // namespace vx
