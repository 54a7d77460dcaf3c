// Internal to the db module: owning handles for SQLite connections and
// statements, and the few calls the store makes through them, each turning a
// SQLite failure into SyncError::database with SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "error/sync_error.h"

namespace vx::sqlite {

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using ConnectionPtr = std::unique_ptr<sqlite3, CloseConnection>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The Database error for result code `rc` of the last call on `db` (which may
// be null when there is no connection to ask).
SyncError error(sqlite3* db, int rc);

// Prepares one statement. `persistent` hints that it will be reused for the
// connection's whole life.
SyncResult<StatementPtr> prepare(sqlite3* db, std::string_view sql, bool persistent = false);

// Runs a batch of ';'-separated statements, stopping at the first failure.
SyncResult<void> exec(sqlite3* db, const char* sql);

// Binders for numbered parameters (1-based). Texts are bound without a copy:
// REQUIRES the text outlives the statement's next reset.
SyncResult<void> bind_text(sqlite3_stmt* stmt, int index, std::string_view text);
SyncResult<void> bind_int64(sqlite3_stmt* stmt, int index, std::int64_t value);
SyncResult<void> bind_null(sqlite3_stmt* stmt, int index);

// Steps a statement that returns no rows (a write) to completion.
SyncResult<void> run(sqlite3_stmt* stmt);

// Resets a reused statement and drops its bindings when the scope ends, so
// the next user starts clean and no read transaction stays open.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~ResetOnExit() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace vx::sqlite
