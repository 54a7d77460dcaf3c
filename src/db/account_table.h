// Internal to the db module: the table that records which account sync.db
// belongs to.
#pragma once

#include <sqlite3.h>

#include "error/sync_error.h"

namespace vx::sqlite {

// Creates the account table where it is missing; harmless on a current
// database. A database without a row belongs to no account yet.
SyncResult<void> create_account_table(sqlite3* db);

}  // namespace vx::sqlite
