// A sign-in as another account than the one the sync folder's files belong
// to: the folder's contents move aside to a sibling folder named after the
// earlier account, the rows and the cursor are forgotten, and the new
// account starts in an empty folder. Nothing of the earlier account reaches
// the new one.
#pragma once

#include "api/session_access.h"
#include "db/account_record.h"
#include "sync/sync_engine.h"

namespace vx {

// The sibling "{sync folder name} ({email})" holds the moved contents ("...
// ({email}) 2" and so on when that name is taken); the user learns where by
// a notification. True iff the folder now belongs to `next`. On failure
// (logged, and reported as an Error status) the folder keeps belonging to
// `previous`, with its rows forgotten; a later call moves what is left.
// REQUIRES: no transfer of the engine runs.
Task<bool> switch_account(SyncEngine& engine, const AccountRecord& previous,
                          const SessionAccount& next);

}  // namespace vx
