// Internal to the db module: the mapping between a SyncStateRecord and the
// fifteen sync_state columns, in record order.
#pragma once

#include <sqlite3.h>

#include "db/sync_state_record.h"
#include "error/sync_error.h"

namespace vx::sqlite {

// The column list every sync_state SELECT uses, in record order.
inline constexpr const char* kRecordColumns =
    "relative_path, remote_id, local_checksum, remote_checksum, local_mtime, local_size, "
    "remote_mtime, status, error_count, is_pinned, is_hydrated, local_mtime_ns, local_inode, "
    "retry_at, failure";

// status != 'synced' in the form the status index serves: the rows still
// to sync are found without reading every row, which matters once a folder
// holds a million files and these queries run on every poll.
inline constexpr const char* kNotSynced = "(status < 'synced' OR status > 'synced')";

// Reads the current row of a statement selecting kRecordColumns. Fails (the
// row is unreadable) when an integer column holds anything but an INTEGER, a
// text column anything but TEXT, a required column NULL, or error_count a
// value outside the signed 32-bit range.
SyncResult<SyncStateRecord> read_record(sqlite3_stmt* stmt);

// Binds the record to parameters ?1..?15 in record order: absent optionals as
// NULL, booleans as 1 or 0, the status as its text, the inode's 64 bits as a
// signed integer.
// REQUIRES: `record` outlives the statement's next reset.
SyncResult<void> bind_record(sqlite3_stmt* stmt, const SyncStateRecord& record);

}  // namespace vx::sqlite
