/*
 * Opens sync.db and reads and writes its sync_state rows and cursor over one shared Connection.
 * open() creates no tables, so migrate() has to run before the row methods on a new database.
 * Methods that step a statement themselves hold the connection's mutex, take a cached statement,
 * bind, step, and let ResetOnExit release it; simple one-statement writes go through
 * sqlite::write. first_row takes the mutex itself, while upsert_locked expects it held, so that
 * upsert_all can keep it for a whole batch.
 */
#include "db/state_store.h"

#include <mutex>
#include <span>
#include <system_error>

#include "db/account_table.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/database_path.h"
#include "db/record_columns.h"
#include "db/schema.h"
#include "db/sqlite_handle.h"
#include "log/log.h"
#include "platform/private_files.h"
#include "text/path_text.h"

namespace vx {
namespace {

// Runs a cached single-key query and reads its first row, if any.
SyncResult<std::optional<SyncStateRecord>> first_row(sqlite::Connection& connection,
                                                     sqlite::CachedQuery query,
                                                     std::string_view key) {
  std::lock_guard lock(connection.mutex);
  VX_TRY_ASSIGN(sqlite3_stmt * stmt, connection.cached(query));
  // Destroyed before the lock above it, so no other thread can take the cached statement until it
  // is reset.
  sqlite::ResetOnExit reset(stmt);
  VX_TRY(sqlite::bind_text(stmt, 1, key));
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    // No match is a success holding an empty optional, which callers must tell apart from an
    // error.
    return std::optional<SyncStateRecord>();
  }
  if (rc != SQLITE_ROW) {
    return err(sqlite::error(connection.db.get(), rc));
  }
  VX_TRY_ASSIGN(SyncStateRecord record, sqlite::read_record(stmt));
  return std::optional<SyncStateRecord>(std::move(record));
}

// REQUIRES: the connection's mutex held.
SyncResult<void> upsert_locked(sqlite::Connection& connection, const SyncStateRecord& record) {
  VX_TRY_ASSIGN(sqlite3_stmt * stmt, connection.cached(sqlite::CachedQuery::Upsert));
  // Resets after each record, so the next one in a batch finds the statement ready to bind; SQLite
  // refuses to bind one that is still being stepped.
  sqlite::ResetOnExit reset(stmt);
  VX_TRY(sqlite::bind_record(stmt, record));
  return sqlite::run(stmt);
}

}  // namespace

StateStore::StateStore(std::shared_ptr<sqlite::Connection> connection)
    : connection_(std::move(connection)) {}

SyncResult<StateStore> StateStore::open(const std::filesystem::path& path) {
  VX_TRY_ASSIGN(const std::string text, sqlite::database_path_text(path));
  const std::filesystem::path parent = path.parent_path();
  // A bare file name such as "sync.db" has no parent, so there is no folder to create.
  if (!parent.empty()) {
    if (auto made = platform::create_private_folders(parent); !made) {
      return err(SyncError::io(path_utf8_lossy(parent), made.error()));
    }
  }
  // SQLite gives its journal files the access of the database file.
  (void)platform::create_private_file(path);  // else the open below reports the failure

  sqlite3* raw = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so each use of it after open()
  // depends on Connection's mutex.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(text.c_str(), &raw, flags, nullptr);
  // SQLite can hand back a handle even when opening fails. Owning it before rc is checked closes
  // it on that path and lets error() read its message.
  sqlite::ConnectionPtr db(raw);
  if (rc != SQLITE_OK) {
    return err(sqlite::error(db.get(), rc));
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), 5000);
  VX_TRY(sqlite::apply_connection_pragmas(db.get()));
  return StateStore(std::make_shared<sqlite::Connection>(std::move(db)));
}

// The order matters: the columns can be added only once sync_state exists. add_missing_columns
// returns nothing, so a success here does not prove that each column was added.
SyncResult<void> StateStore::migrate() {
  std::lock_guard lock(connection_->mutex);
  sqlite3* db = connection_->db.get();
  VX_TRY(sqlite::create_schema(db));
  sqlite::add_missing_columns(db);
  return sqlite::create_account_table(db);
}

SyncResult<std::optional<SyncStateRecord>> StateStore::get_by_path(std::string_view relative_path) {
  return first_row(*connection_, sqlite::CachedQuery::ByPath, relative_path);
}

SyncResult<std::optional<SyncStateRecord>> StateStore::get_by_remote_id(
    std::string_view remote_id) {
  return first_row(*connection_, sqlite::CachedQuery::ByRemoteId, remote_id);
}

SyncResult<void> StateStore::upsert(const SyncStateRecord& record) {
  std::lock_guard lock(connection_->mutex);
  return upsert_locked(*connection_, record);
}

SyncResult<void> StateStore::upsert_all(std::span<const SyncStateRecord> records) {
  // Held from BEGIN to COMMIT: copies of the store share this connection, so a write from another
  // thread in between would become part of this transaction and be undone with it.
  std::lock_guard lock(connection_->mutex);
  sqlite3* db = connection_->db.get();
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
  // after part of the batch is written.
  VX_TRY(sqlite::exec(db, "BEGIN IMMEDIATE"));
  for (const auto& record : records) {
    if (auto written = upsert_locked(*connection_, record); !written) {
      (void)sqlite::exec(db, "ROLLBACK");  // nothing of the batch stays, whatever this answers
      return written;
    }
  }
  auto committed = sqlite::exec(db, "COMMIT");
  // A COMMIT that fails, for instance as busy, can leave the transaction open, and the next BEGIN
  // on this connection would then fail. The caller gets the COMMIT error, not the result of the
  // rollback.
  if (!committed) {
    (void)sqlite::exec(db, "ROLLBACK");
  }
  return committed;
}

SyncResult<void> StateStore::update_status(std::string_view relative_path, SyncStatus status) {
  return sqlite::write(*connection_, "UPDATE sync_state SET status = ?1 WHERE relative_path = ?2",
                       {to_text(status), relative_path});
}

// The addition happens inside the UPDATE, so no count read earlier can overwrite a newer one.
SyncResult<void> StateStore::increment_error(std::string_view relative_path) {
  return sqlite::write(*connection_,
                       "UPDATE sync_state SET error_count = error_count + 1, status = 'error' "
                       "WHERE relative_path = ?1",
                       {relative_path});
}

SyncResult<void> StateStore::remove(std::string_view relative_path) {
  return sqlite::write(*connection_, "DELETE FROM sync_state WHERE relative_path = ?1",
                       {relative_path});
}

SyncResult<std::vector<SyncStateRecord>> StateStore::get_pending() {
  std::lock_guard lock(connection_->mutex);
  VX_TRY_ASSIGN(sqlite3_stmt * stmt, connection_->cached(sqlite::CachedQuery::Pending));
  sqlite::ResetOnExit reset(stmt);
  std::vector<SyncStateRecord> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // An unreadable row is passed over without a log line, so one bad row does not hide the
    // others.
    if (auto record = sqlite::read_record(stmt)) {
      rows.push_back(std::move(record).value());
    }
  }
  if (rc != SQLITE_DONE) {
    log::warn(log::kDb, "pending rows query stopped early: {}",
              sqlite::error(connection_->db.get(), rc).display());
  }
  return rows;
}

SyncResult<std::string> StateStore::get_cursor() {
  std::lock_guard lock(connection_->mutex);
  VX_TRY_ASSIGN(sqlite3_stmt * stmt,
                connection_->cached("SELECT last_sync FROM cursor WHERE id = 1"));
  sqlite::ResetOnExit reset(stmt);
  const int rc = sqlite3_step(stmt);
  // Unlike first_row, no row is an error here, because migrate() seeds the row with id 1.
  if (rc == SQLITE_DONE) {
    return err(SyncError::database("query returned no rows"));
  }
  if (rc != SQLITE_ROW) {
    return err(sqlite::error(connection_->db.get(), rc));
  }
  return sqlite::text_at(stmt, 0);
}

SyncResult<void> StateStore::set_cursor(std::string_view cursor) {
  return sqlite::write(*connection_, "UPDATE cursor SET last_sync = ?1 WHERE id = 1", {cursor});
}

}  // namespace vx
