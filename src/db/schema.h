// Internal to the db module: the connection settings and the schema of
// sync.db.
#pragma once

#include <sqlite3.h>

#include "error/sync_error.h"

namespace vx::sqlite {

// The PRAGMA batch every new connection runs (WAL, busy wait, NORMAL sync,
// foreign keys).
SyncResult<void> apply_connection_pragmas(sqlite3* db);

// Creates whatever is missing of both tables, the seeded cursor row and both
// indexes; harmless on a current database.
SyncResult<void> create_schema(sqlite3* db);

// Adds is_pinned and is_hydrated to a sync_state that predates them. Only
// is_pinned is probed, and failures are ignored: a table that has is_pinned
// but lacks is_hydrated stays as it is. Then adds local_mtime_ns,
// local_inode, retry_at and failure where missing, each probed on its own.
void add_missing_columns(sqlite3* db);

}  // namespace vx::sqlite
