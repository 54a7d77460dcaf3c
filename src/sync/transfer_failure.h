#pragma once

#include <string>

#include "db/sync_status.h"
#include "sync/sync_engine.h"

namespace vx {

// Counts a failed transfer against its row but keeps the status that sends
// the row to the transfer again (`retry_as`): the next full pass tries once
// more, until the row's fifth failure takes it out of the selection. As an
// error row nothing would ever try it again, and the folder and the account
// would stay apart while the tray reports every file synced.
void record_transfer_failure(SyncEngine& engine, const std::string& key, SyncStatus retry_as);

}  // namespace vx
