/*
 * Wraps the SQLite C calls so that each failure comes back as a Database error. A statement is
 * prepared, bound and then stepped, while exec handles whole batches without parameters. Errors
 * are built right after the failing call, since a later call on the same connection can replace
 * the message that error() reads.
 */
#include "db/sqlite_handle.h"

#include <limits>
#include <string>

namespace vx::sqlite {

// Compares only the low byte, the primary code, because either side may be an extended code: 517
// and 5 both give 5 and so match.
SyncError error(sqlite3* db, int rc) {
  std::string generic = sqlite3_errstr(rc);
  // Use the connection's message only when it describes this failure.
  if (db == nullptr || (sqlite3_extended_errcode(db) & 0xff) != (rc & 0xff)) {
    return SyncError::database(generic);
  }
  std::string specific = sqlite3_errmsg(db);
  // Avoids saying the same thing twice. When the texts differ both are kept, as in "no such
  // column: x (SQL logic error)".
  if (specific == generic) {
    return SyncError::database(specific);
  }
  return SyncError::database(specific + " (" + generic + ")");
}

SyncResult<StatementPtr> prepare(sqlite3* db, std::string_view sql, bool persistent) {
  // SQLite takes the length as an int, so a longer text would be cut or turn negative in the cast
  // below.
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return err(SyncError::database("statement too long"));
  }
  sqlite3_stmt* raw = nullptr;
  const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
  const int rc =
      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
  StatementPtr stmt(raw);
  if (rc != SQLITE_OK) {
    return err(error(db, rc));
  }
  // Text holding only spaces or comments prepares with SQLITE_OK and a null statement.
  if (!stmt) {
    return err(SyncError::database("empty statement"));
  }
  return stmt;
}

SyncResult<void> exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) {
    return {};
  }
  // Copies the message before it is freed; SQLite allocated it, so sqlite3_free must release it.
  std::string text = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return err(SyncError::database(std::move(text)));
}

SyncResult<void> bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  // A null pointer would bind NULL, not the empty text.
  const char* data = text.data() != nullptr ? text.data() : "";
  // SQLITE_STATIC makes SQLite keep the pointer itself. The length is passed along, so the text
  // needs no terminating NUL.
  const int rc = sqlite3_bind_text64(stmt, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) {
    return err(error(sqlite3_db_handle(stmt), rc));
  }
  return {};
}

SyncResult<void> bind_int64(sqlite3_stmt* stmt, int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt, index, value);
  if (rc != SQLITE_OK) {
    return err(error(sqlite3_db_handle(stmt), rc));
  }
  return {};
}

SyncResult<void> bind_null(sqlite3_stmt* stmt, int index) {
  const int rc = sqlite3_bind_null(stmt, index);
  if (rc != SQLITE_OK) {
    return err(error(sqlite3_db_handle(stmt), rc));
  }
  return {};
}

// Discards any rows and does not reset the statement; for a reused one that is left to the
// caller's ResetOnExit.
SyncResult<void> run(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  while (rc == SQLITE_ROW) {
    rc = sqlite3_step(stmt);
  }
  if (rc != SQLITE_DONE) {
    return err(error(sqlite3_db_handle(stmt), rc));
  }
  return {};
}

}  // namespace vx::sqlite
