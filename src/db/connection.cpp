/*
 * Builds the texts of the record queries and keeps one prepared statement per distinct text. A
 * caller locks the connection, asks for a statement, binds, runs and resets it. write() does all
 * of this for statements that take only text values.
 */
#include "db/connection.h"

#include <array>
#include <cstddef>
#include <string>

#include "db/record_columns.h"

namespace vx::sqlite {
namespace {

// Each SELECT starts with the same column list, so one row reader can rely on the same positions
// for all of them.
std::string build_query_text(CachedQuery query) {
  const std::string select = std::string("SELECT ") + kRecordColumns + " ";
  switch (query) {
    case CachedQuery::ByPath:
      return select + "FROM sync_state WHERE relative_path = ?1";
    case CachedQuery::ByRemoteId:
      return select + "FROM sync_state WHERE remote_id = ?1";
    case CachedQuery::Pending:
      return select + "FROM sync_state WHERE " + kNotSynced + " ORDER BY local_mtime DESC";
    // With ?1 = 1000 and ?2 = 4600, rows with retry_at NULL, 900 or 5000 are returned and one with
    // 3000 still waits. A negative retry_at is never returned.
    case CachedQuery::Due:
      // A wait set beyond ?2 (the longest wait from now) was set before the
      // clock went back: it is over.
      return select + "FROM sync_state WHERE " + kNotSynced +
             " AND (retry_at IS NULL OR (retry_at >= 0 AND (retry_at <= ?1 OR retry_at > ?2)))"
             " ORDER BY local_mtime DESC";
    // On an existing path all the other columns are overwritten, including with NULL, so the
    // caller must bind the complete record.
    case CachedQuery::Upsert:
      return "INSERT INTO sync_state (relative_path, remote_id, local_checksum, remote_checksum, "
             "local_mtime, local_size, remote_mtime, status, error_count, is_pinned, is_hydrated, "
             "local_mtime_ns, local_inode, retry_at, failure) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
             "ON CONFLICT(relative_path) DO UPDATE SET "
             "remote_id = excluded.remote_id, local_checksum = excluded.local_checksum, "
             "remote_checksum = excluded.remote_checksum, local_mtime = excluded.local_mtime, "
             "local_size = excluded.local_size, remote_mtime = excluded.remote_mtime, "
             "status = excluded.status, error_count = excluded.error_count, "
             "is_pinned = excluded.is_pinned, is_hydrated = excluded.is_hydrated, "
             "local_mtime_ns = excluded.local_mtime_ns, local_inode = excluded.local_inode, "
             "retry_at = excluded.retry_at, failure = excluded.failure";
  }
  return {};
}

// Built once: the texts are the cache's keys.
const std::string& query_text(CachedQuery query) {
  // The order must match the enumerators of CachedQuery, because the value is the index: Upsert is
  // 3 and Due is 4. The switch above lists them in another order.
  static const std::array<std::string, 5> texts = {
      build_query_text(CachedQuery::ByPath), build_query_text(CachedQuery::ByRemoteId),
      build_query_text(CachedQuery::Pending), build_query_text(CachedQuery::Upsert),
      build_query_text(CachedQuery::Due)};
  return texts[static_cast<std::size_t>(query)];
}

}  // namespace

// The cache keeps ownership of the returned statement. The same text yields the same statement
// again, so one use must be reset before the next. A failed prepare stores nothing, and a later
// call tries again.
SyncResult<sqlite3_stmt*> Connection::cached(std::string_view sql) {
  auto kept = cache.find(sql);
  if (kept == cache.end()) {
    VX_TRY_ASSIGN(auto stmt, prepare(db.get(), sql, /*persistent=*/true));
    kept = cache.emplace(std::string(sql), std::move(stmt)).first;
  }
  return kept->second.get();
}

SyncResult<sqlite3_stmt*> Connection::cached(CachedQuery query) {
  return cached(query_text(query));
}

// Locks the mutex itself, so a caller that already holds it would deadlock.
SyncResult<void> write(Connection& connection, const char* sql,
                       std::initializer_list<std::string_view> texts) {
  std::lock_guard lock(connection.mutex);
  VX_TRY_ASSIGN(sqlite3_stmt * stmt, connection.cached(sql));
  // Runs on the early returns too, so a failed bind does not leave the kept statement unreset.
  ResetOnExit reset(stmt);
  // SQLite numbers parameters from 1.
  int index = 1;
  for (std::string_view text : texts) {
    VX_TRY(bind_text(stmt, index++, text));
  }
  return run(stmt);
}

}  // namespace vx::sqlite
