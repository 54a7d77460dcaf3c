/*
 * Converts between a SyncStateRecord and a sync_state row: read_record fills a record from the
 * current result row, and bind_record sets the parameters that write one. Both follow the order of
 * kRecordColumns, so a new column needs the same place in the list and in both functions. Result
 * columns count from 0 and parameters from 1: local_size is column 5 here but parameter 6.
 */
#include "db/record_columns.h"

#include "db/columns.h"
#include "db/sqlite_handle.h"

namespace vx::sqlite {
namespace {

// Takes the optional by reference because bind_text keeps a pointer into its string. Passing a
// plain std::string would build a temporary optional that is gone before the statement is stepped.
SyncResult<void> bind_optional_text(sqlite3_stmt* stmt, int index,
                                    const std::optional<std::string>& text) {
  return text ? bind_text(stmt, index, *text) : bind_null(stmt, index);
}

SyncResult<void> bind_optional_integer(sqlite3_stmt* stmt, int index,
                                       const std::optional<std::int64_t>& value) {
  return value ? bind_int64(stmt, index, *value) : bind_null(stmt, index);
}

}  // namespace

SyncResult<SyncStateRecord> read_record(sqlite3_stmt* stmt) {
  SyncStateRecord record;
  VX_TRY_ASSIGN(record.relative_path, text_at(stmt, 0));
  VX_TRY_ASSIGN(record.remote_id, optional_text_at(stmt, 1));
  VX_TRY_ASSIGN(record.local_checksum, text_at(stmt, 2));
  VX_TRY_ASSIGN(record.remote_checksum, optional_text_at(stmt, 3));
  VX_TRY_ASSIGN(record.local_mtime, integer_at(stmt, 4));
  VX_TRY_ASSIGN(record.local_size, integer_at(stmt, 5));
  VX_TRY_ASSIGN(record.remote_mtime, optional_integer_at(stmt, 6));
  VX_TRY_ASSIGN(std::string status, text_at(stmt, 7));
  // The conversion yields a plain status, so only the column read above it can return an error
  // here.
  record.status = sync_status_from_text(status);
  VX_TRY_ASSIGN(record.error_count, int32_at(stmt, 8));
  VX_TRY_ASSIGN(record.is_pinned, bool_at(stmt, 9));
  VX_TRY_ASSIGN(record.is_hydrated, bool_at(stmt, 10));
  VX_TRY_ASSIGN(record.local_mtime_ns, optional_integer_at(stmt, 11));
  VX_TRY_ASSIGN(const auto inode, optional_integer_at(stmt, 12));
  // Undoes the cast in bind_record: a stored -1 becomes 18446744073709551615 again.
  if (inode) {
    record.local_inode = static_cast<std::uint64_t>(*inode);
  }
  VX_TRY_ASSIGN(record.retry_at, optional_integer_at(stmt, 13));
  VX_TRY_ASSIGN(record.failure, optional_text_at(stmt, 14));
  return record;
}

// Stops at the first failed bind and leaves the earlier parameters bound; the caller's ResetOnExit
// clears them.
SyncResult<void> bind_record(sqlite3_stmt* stmt, const SyncStateRecord& record) {
  VX_TRY(bind_text(stmt, 1, record.relative_path));
  VX_TRY(bind_optional_text(stmt, 2, record.remote_id));
  VX_TRY(bind_text(stmt, 3, record.local_checksum));
  VX_TRY(bind_optional_text(stmt, 4, record.remote_checksum));
  VX_TRY(bind_int64(stmt, 5, record.local_mtime));
  VX_TRY(bind_int64(stmt, 6, record.local_size));
  VX_TRY(bind_optional_integer(stmt, 7, record.remote_mtime));
  VX_TRY(bind_text(stmt, 8, to_text(record.status)));
  VX_TRY(bind_int64(stmt, 9, record.error_count));
  VX_TRY(bind_int64(stmt, 10, record.is_pinned ? 1 : 0));
  VX_TRY(bind_int64(stmt, 11, record.is_hydrated ? 1 : 0));
  VX_TRY(bind_optional_integer(stmt, 12, record.local_mtime_ns));
  // SQLite integers are signed, so an inode of 2^63 or more is stored as a negative number with
  // the same bits. Such values survive the round trip but do not sort or compare as inodes in SQL.
  VX_TRY(bind_optional_integer(
      stmt, 13,
      record.local_inode
          ? std::optional<std::int64_t>(static_cast<std::int64_t>(*record.local_inode))
          : std::nullopt));
  VX_TRY(bind_optional_integer(stmt, 14, record.retry_at));
  VX_TRY(bind_optional_text(stmt, 15, record.failure));
  return {};
}

}  // namespace vx::sqlite
