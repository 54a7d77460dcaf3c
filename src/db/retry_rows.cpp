// The state store's retry facts: which rows are due, waits cleared, the
// causes of failures counted, and the local deletions still to be made.
#include <mutex>
#include <string>

#include "db/columns.h"
#include "db/connection.h"
#include "db/record_columns.h"
#include "db/sqlite_handle.h"
#include "db/state_store.h"
#include "log/log.h"

namespace vx {
namespace {

// Columns are read by position, so these indexes must follow the SELECT list in
// pending_deletions(). The first column that cannot be read fails the whole row, which read_all
// then skips.
SyncResult<PendingDeletion> read_deletion(sqlite3_stmt* stmt) {
  PendingDeletion deletion;
  VX_TRY_ASSIGN(deletion.relative_path, sqlite::text_at(stmt, 0));
  VX_TRY_ASSIGN(deletion.error_count, sqlite::int32_at(stmt, 1));
  VX_TRY_ASSIGN(deletion.retry_at, sqlite::optional_integer_at(stmt, 2));
  VX_TRY_ASSIGN(deletion.failure, sqlite::optional_text_at(stmt, 3));
  return deletion;
}

// Steps `stmt` to its end, reading each row with `read`; unreadable rows are
// skipped and a query that stops midway keeps the rows read so far.
// REQUIRES: the connection's mutex held.
template <class Row, class Read>
std::vector<Row> read_all(sqlite3* db, sqlite3_stmt* stmt, Read read) {
  std::vector<Row> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // A failed read drops this row without a log line, so the result can be shorter than what the
    // query matched.
    if (auto row = read(stmt)) {
      rows.push_back(std::move(row).value());
    }
  }
  // The loop also ends on an error, and then the caller still gets a successful result; this
  // warning is the only sign that rows may be absent.
  if (rc != SQLITE_DONE) {
    log::warn(log::kDb, "query stopped early: {}", sqlite::error(db, rc).display());
  }
  return rows;
}

}  // namespace

SyncResult<std::vector<SyncStateRecord>> StateStore::get_due(std::int64_t now,
                                                             std::int64_t latest) {
  std::lock_guard lock(connection_->mutex);
  VX_TRY_ASSIGN(sqlite3_stmt * stmt, connection_->cached(sqlite::CachedQuery::Due));
  // Declared after the lock, so it is destroyed first: the shared statement is reset while the
  // mutex is still held.
  sqlite::ResetOnExit reset(stmt);
  // ?1 is now and ?2 is latest. Both are plain integers, so swapping them would compile and bind
  // without an error.
  VX_TRY(sqlite::bind_int64(stmt, 1, now));
  VX_TRY(sqlite::bind_int64(stmt, 2, latest));
  return read_all<SyncStateRecord>(connection_->db.get(), stmt, sqlite::read_record);
}

// Clears negative retry_at values too, which clear_waits_of leaves alone. error_count and failure
// are not touched. The batch has no BEGIN, so if the second UPDATE fails the first one stays.
SyncResult<void> StateStore::clear_waits() {
  std::lock_guard lock(connection_->mutex);
  return sqlite::exec(connection_->db.get(),
                      "UPDATE sync_state SET retry_at = NULL WHERE retry_at IS NOT NULL;"
                      "UPDATE pending_deletions SET retry_at = NULL WHERE retry_at IS NOT NULL;");
}

// The test retry_at >= 0 is false for NULL and for negative values: with a matching failure, a row
// at 500 is cleared and a row at -1 keeps its value. The mutex is not taken here, unlike in
// clear_waits; the work goes through sqlite::write.
SyncResult<void> StateStore::clear_waits_of(std::string_view failure) {
  VX_TRY(sqlite::write(*connection_,
                       "UPDATE sync_state SET retry_at = NULL WHERE failure = ?1 AND retry_at >= 0",
                       {failure}));
  return sqlite::write(
      *connection_,
      "UPDATE pending_deletions SET retry_at = NULL WHERE failure = ?1 AND retry_at >= 0",
      {failure});
}

// GROUP BY 1 groups by the IFNULL result, not the raw column, so a NULL and an empty failure share
// one group. Rows with NULL, '' and 'x' give {"": 2, "x": 1}.
SyncResult<std::map<std::string, std::int64_t>> StateStore::failure_counts() {
  std::lock_guard lock(connection_->mutex);
  VX_TRY_ASSIGN(auto stmt,
                sqlite::prepare(connection_->db.get(),
                                std::string("SELECT IFNULL(failure, ''), COUNT(*) FROM sync_state "
                                            "WHERE ") +
                                    sqlite::kNotSynced + " AND error_count > 0 GROUP BY 1"));
  std::map<std::string, std::int64_t> counts;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    // Here an unreadable row fails the call, where read_all would skip it, because a dropped group
    // would make the totals wrong.
    VX_TRY_ASSIGN(std::string failure, sqlite::text_at(stmt.get(), 0));
    counts[failure] = sqlite3_column_int64(stmt.get(), 1);
  }
  // For the same reason a query that stops early returns its error and not the partial map.
  if (rc != SQLITE_DONE) {
    return err(sqlite::error(connection_->db.get(), rc));
  }
  return counts;
}

SyncResult<std::vector<PendingDeletion>> StateStore::pending_deletions() {
  std::lock_guard lock(connection_->mutex);
  // This statement is prepared for one call and finalized by its StatementPtr, so it needs no
  // ResetOnExit.
  VX_TRY_ASSIGN(auto stmt, sqlite::prepare(connection_->db.get(),
                                           "SELECT relative_path, error_count, retry_at, failure "
                                           "FROM pending_deletions ORDER BY relative_path"));
  return read_all<PendingDeletion>(connection_->db.get(), stmt.get(), read_deletion);
}

// On a key conflict all three other columns take the new values, so an absent retry_at or failure
// erases the stored one instead of keeping it.
SyncResult<void> StateStore::set_pending_deletion(const PendingDeletion& deletion) {
  std::lock_guard lock(connection_->mutex);
  VX_TRY_ASSIGN(sqlite3_stmt * stmt,
                connection_->cached(
                    "INSERT INTO pending_deletions (relative_path, error_count, retry_at, failure) "
                    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(relative_path) DO UPDATE SET "
                    "error_count = excluded.error_count, retry_at = excluded.retry_at, "
                    "failure = excluded.failure"));
  // The texts below are bound without a copy. The reset on leaving drops those pointers, so
  // `deletion` need only live for the duration of this call.
  sqlite::ResetOnExit reset(stmt);
  VX_TRY(sqlite::bind_text(stmt, 1, deletion.relative_path));
  VX_TRY(sqlite::bind_int64(stmt, 2, deletion.error_count));
  VX_TRY(deletion.retry_at ? sqlite::bind_int64(stmt, 3, *deletion.retry_at)
                           : sqlite::bind_null(stmt, 3));
  VX_TRY(deletion.failure ? sqlite::bind_text(stmt, 4, *deletion.failure)
                          : sqlite::bind_null(stmt, 4));
  return sqlite::run(stmt);
}

SyncResult<void> StateStore::remove_pending_deletion(std::string_view relative_path) {
  return sqlite::write(*connection_, "DELETE FROM pending_deletions WHERE relative_path = ?1",
                       {relative_path});
}

}  // namespace vx
