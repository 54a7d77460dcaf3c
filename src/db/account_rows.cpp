// StateStore's record of the account the database belongs to, and the reset
// that starts it over for another account.
#include <mutex>

#include "db/account_table.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/sqlite_handle.h"
#include "db/state_store.h"

namespace vx {

namespace sqlite {

// The primary key together with the check on id limits the table to one row.
SyncResult<void> create_account_table(sqlite3* db) {
  return exec(db, R"sql(
CREATE TABLE IF NOT EXISTS account (
    id      INTEGER PRIMARY KEY CHECK (id = 1),
    user_id TEXT NOT NULL,
    email   TEXT NOT NULL
);
)sql");
}

}  // namespace sqlite

// The lock is held until both texts are copied out, since the cached statement is shared by every
// caller on this connection.
SyncResult<std::optional<AccountRecord>> StateStore::get_account() {
  std::lock_guard lock(connection_->mutex);
  // Asked before every request the engine sends.
  VX_TRY_ASSIGN(sqlite3_stmt * stmt,
                connection_->cached("SELECT user_id, email FROM account WHERE id = 1"));
  // Declared after the lock, so the statement is reset before another thread can take it.
  sqlite::ResetOnExit reset(stmt);
  const int rc = sqlite3_step(stmt);
  // No row means no account has been recorded, which is an answer and not an error.
  if (rc == SQLITE_DONE) {
    return std::optional<AccountRecord>();
  }
  if (rc != SQLITE_ROW) {
    return err(sqlite::error(connection_->db.get(), rc));
  }
  VX_TRY_ASSIGN(std::string user_id, sqlite::text_at(stmt, 0));
  VX_TRY_ASSIGN(std::string email, sqlite::text_at(stmt, 1));
  return std::optional<AccountRecord>(AccountRecord{std::move(user_id), std::move(email)});
}

// The fixed id makes a second call replace the first account. write() takes the connection's mutex
// itself, so this must not be called with it held.
SyncResult<void> StateStore::set_account(const AccountRecord& account) {
  return sqlite::write(*connection_,
                       "INSERT OR REPLACE INTO account (id, user_id, email) VALUES (1, ?1, ?2)",
                       {account.user_id, account.email});
}

SyncResult<void> StateStore::forget_all_files() {
  std::lock_guard lock(connection_->mutex);
  sqlite3* db = connection_->db.get();
  // Takes SQLite's write lock at the start. If that fails, the function returns with no
  // transaction to roll back.
  VX_TRY(sqlite::exec(db, "BEGIN IMMEDIATE"));
  // The deletes and the cursor's return to 1970 share one transaction, so they take effect
  // together. The account row is left alone; set_account() changes it separately.
  auto done = sqlite::exec(db,
                           "DELETE FROM sync_state;"
                           "DELETE FROM held_deletions;"
                           "DELETE FROM refused_names;"
                           "DELETE FROM pending_deletions;"
                           "UPDATE cursor SET last_sync = '1970-01-01T00:00:00Z' WHERE id = 1;"
                           "COMMIT");
  if (!done) {
    (void)sqlite::exec(db, "ROLLBACK");  // nothing was changed, whatever this answers
  }
  return done;
}

}  // namespace vx
