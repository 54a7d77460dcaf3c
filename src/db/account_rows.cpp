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

SyncResult<std::optional<AccountRecord>> StateStore::get_account() {
  std::lock_guard lock(connection_->mutex);
  VX_TRY_ASSIGN(auto stmt, sqlite::prepare(connection_->db.get(),
                                           "SELECT user_id, email FROM account WHERE id = 1"));
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) {
    return std::optional<AccountRecord>();
  }
  if (rc != SQLITE_ROW) {
    return err(sqlite::error(connection_->db.get(), rc));
  }
  VX_TRY_ASSIGN(std::string user_id, sqlite::text_at(stmt.get(), 0));
  VX_TRY_ASSIGN(std::string email, sqlite::text_at(stmt.get(), 1));
  return std::optional<AccountRecord>(AccountRecord{std::move(user_id), std::move(email)});
}

SyncResult<void> StateStore::set_account(const AccountRecord& account) {
  std::lock_guard lock(connection_->mutex);
  VX_TRY_ASSIGN(auto stmt, sqlite::prepare(connection_->db.get(),
                                           "INSERT OR REPLACE INTO account (id, user_id, email) "
                                           "VALUES (1, ?1, ?2)"));
  VX_TRY(sqlite::bind_text(stmt.get(), 1, account.user_id));
  VX_TRY(sqlite::bind_text(stmt.get(), 2, account.email));
  return sqlite::run(stmt.get());
}

SyncResult<void> StateStore::forget_all_files() {
  std::lock_guard lock(connection_->mutex);
  sqlite3* db = connection_->db.get();
  VX_TRY(sqlite::exec(db, "BEGIN IMMEDIATE"));
  auto done = sqlite::exec(db,
                           "DELETE FROM sync_state;"
                           "DELETE FROM held_deletions;"
                           "UPDATE cursor SET last_sync = '1970-01-01T00:00:00Z' WHERE id = 1;"
                           "COMMIT");
  if (!done) {
    (void)sqlite::exec(db, "ROLLBACK");  // nothing was changed, whatever this answers
  }
  return done;
}

}  // namespace vx
