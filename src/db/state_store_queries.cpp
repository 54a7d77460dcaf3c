// The state store's set queries (rows below a folder, every row, counts),
// the held deletions and the client's named settings.
#include <mutex>
#include <string>

#include "db/connection.h"
#include "db/record_columns.h"
#include "db/state_store.h"
#include "log/log.h"

namespace vx {
namespace {

// Runs `sql` with `texts` bound to ?1, ?2, ... and reads every row with
// `read`. Rows that `read` refuses are skipped; a query that stops midway
// keeps the rows read so far.
template <class Row, class Read>
SyncResult<std::vector<Row>> all_rows(sqlite::Connection& connection, const std::string& sql,
                                      std::initializer_list<std::string_view> texts, Read read) {
  // The lock spans the prepare, every step and the reading of the error, so no other holder of
  // this mutex uses the connection in between. Locals die in reverse order, so stmt is gone before
  // the lock is released. `read` runs under the lock too and should keep to the current row.
  std::lock_guard lock(connection.mutex);
  VX_TRY_ASSIGN(auto stmt, sqlite::prepare(connection.db.get(), sql));
  // SQLite numbers its parameters from 1, so the first text goes to ?1.
  int index = 1;
  for (std::string_view text : texts) {
    VX_TRY(sqlite::bind_text(stmt.get(), index++, text));
  }
  std::vector<Row> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    if (auto row = read(stmt.get())) {
      rows.push_back(std::move(row).value());
    }
  }
  // The loop also ends on a failing step, and only SQLITE_DONE means that all rows were seen. The
  // caller still gets a success, so a short list does not prove that nothing more is stored.
  if (rc != SQLITE_DONE) {
    log::warn(log::kDb, "query stopped early: {}",
              sqlite::error(connection.db.get(), rc).display());
  }
  return rows;
}

// `where` and `limit` are pasted into the SQL, so they may hold only fixed text and numbers;
// values go through `texts`. `limit` follows ORDER BY directly and must bring its own leading
// space, as in " LIMIT 50".
SyncResult<std::vector<SyncStateRecord>> records(sqlite::Connection& connection,
                                                 const std::string& where,
                                                 std::initializer_list<std::string_view> texts,
                                                 const std::string& limit = {}) {
  return all_rows<SyncStateRecord>(
      connection,
      std::string("SELECT ") + sqlite::kRecordColumns + " FROM sync_state " + where +
          " ORDER BY relative_path" + limit,
      texts, [](sqlite3_stmt* stmt) { return sqlite::read_record(stmt); });
}

SyncResult<std::string> text_column(sqlite3_stmt* stmt) {
  // The type is checked before sqlite3_column_text, which would turn a number into text. all_rows
  // drops a row refused here, so a NULL or numeric value vanishes from the list without failing
  // the query.
  if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) {
    return err(SyncError::database("not a text"));
  }
  // The bytes are copied because SQLite's pointer is valid only until the next step. Passing the
  // length keeps a text with an embedded NUL whole.
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
}

// For statements that yield exactly one row, such as SELECT COUNT(*). Unlike all_rows, a step
// without a row is an error here, so a failure is never mistaken for a count of 0.
SyncResult<std::int64_t> count(sqlite::Connection& connection, const std::string& sql) {
  std::lock_guard lock(connection.mutex);
  VX_TRY_ASSIGN(auto stmt, sqlite::prepare(connection.db.get(), sql));
  const int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) {
    return err(sqlite::error(connection.db.get(), rc));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt.get(), 0));
}

}  // namespace

SyncResult<std::vector<SyncStateRecord>> StateStore::get_below(std::string_view folder_key) {
  // Keys below "Docs" are exactly those from "Docs/" up to, not including,
  // "Docs0" ('0' follows '/'), which the primary key's index serves.
  const std::string low = std::string(folder_key) + "/";
  // For "Docs" the range takes in "Docs/a" but neither "Docs" itself nor "Docs-old/a" ('-' sorts
  // before '/') nor "Docs2/a". An empty folder_key spans only keys that start with "/"; get_all
  // reads every row.
  const std::string high = std::string(folder_key) + "0";
  return records(*connection_, "WHERE relative_path >= ?1 AND relative_path < ?2", {low, high});
}

SyncResult<std::vector<SyncStateRecord>> StateStore::get_all() {
  return records(*connection_, "", {});
}

// Pages by key rather than by offset: the caller passes the last key of one page to get the next,
// so rows added or removed before that key do not shift later pages. This relies on the ORDER BY
// in records. An empty after_key starts at the first key.
SyncResult<std::vector<SyncStateRecord>> StateStore::get_page_after(std::string_view after_key,
                                                                    std::size_t limit) {
  return records(*connection_, "WHERE relative_path > ?1", {after_key},
                 " LIMIT " + std::to_string(limit));
}

SyncResult<std::int64_t> StateStore::count_rows() {
  return count(*connection_, "SELECT COUNT(*) FROM sync_state");
}

SyncResult<std::int64_t> StateStore::count_unsynced() {
  return count(*connection_,
               std::string("SELECT COUNT(*) FROM sync_state WHERE ") + sqlite::kNotSynced);
}

SyncResult<std::int64_t> StateStore::count_failing() {
  // kNotSynced is pasted in front of AND, so it has to bind as a single condition. With two
  // unsynced rows that have errors and three refused names the result is 5.
  return count(*connection_, std::string("SELECT (SELECT COUNT(*) FROM sync_state WHERE ") +
                                 sqlite::kNotSynced +
                                 " AND error_count > 0) + (SELECT COUNT(*) FROM refused_names)");
}

// An upsert: refusing the same remote_id again replaces its file name instead of adding a row, so
// count_refused_names counts each id once. The ON CONFLICT clause needs a unique constraint on
// remote_id.
SyncResult<void> StateStore::refuse_name(std::string_view remote_id, std::string_view file_name) {
  return sqlite::write(*connection_,
                       "INSERT INTO refused_names (remote_id, file_name) VALUES (?1, ?2) "
                       "ON CONFLICT(remote_id) DO UPDATE SET file_name = excluded.file_name",
                       {remote_id, file_name});
}

SyncResult<void> StateStore::forget_refused_name(std::string_view remote_id) {
  return sqlite::write(*connection_, "DELETE FROM refused_names WHERE remote_id = ?1", {remote_id});
}

SyncResult<std::int64_t> StateStore::count_refused_names() {
  return count(*connection_, "SELECT COUNT(*) FROM refused_names");
}

SyncResult<std::vector<std::string>> StateStore::unsent_copies(std::string_view checksum,
                                                               std::string_view except_key,
                                                               std::size_t limit) {
  // An empty checksum means unknown, and as a search value it would match every row whose checksum
  // is unknown, whatever the contents.
  if (checksum.empty()) {
    return std::vector<std::string>();
  }
  // A row in error counts only if its content differs from the remote one. IFNULL is needed
  // because a comparison with NULL is never true in SQL: without it, a failed row that has no
  // remote checksum would drop out.
  return all_rows<std::string>(
      *connection_,
      "SELECT relative_path FROM sync_state WHERE local_checksum = ?1 AND relative_path <> ?2 "
      "AND (status IN ('local_only', 'local_newer', 'uploading') OR (status = 'error' AND "
      "local_checksum <> IFNULL(remote_checksum, ''))) ORDER BY relative_path LIMIT " +
          std::to_string(limit),
      {checksum, except_key}, text_column);
}

// OR IGNORE lets a caller hold the same path twice: a row that breaks the table's uniqueness is
// skipped without an error.
SyncResult<void> StateStore::hold_deletion(std::string_view relative_path) {
  return sqlite::write(*connection_,
                       "INSERT OR IGNORE INTO held_deletions (relative_path) VALUES (?1)",
                       {relative_path});
}

SyncResult<void> StateStore::release_held_deletion(std::string_view relative_path) {
  return sqlite::write(*connection_, "DELETE FROM held_deletions WHERE relative_path = ?1",
                       {relative_path});
}

SyncResult<std::vector<std::string>> StateStore::held_deletions() {
  return all_rows<std::string>(*connection_,
                               "SELECT relative_path FROM held_deletions ORDER BY relative_path",
                               {}, text_column);
}

SyncResult<void> StateStore::record_mount_point(std::string_view folder_key) {
  return sqlite::write(
      *connection_, "INSERT OR IGNORE INTO mount_points (relative_path) VALUES (?1)", {folder_key});
}

SyncResult<void> StateStore::forget_mount_point(std::string_view folder_key) {
  return sqlite::write(*connection_, "DELETE FROM mount_points WHERE relative_path = ?1",
                       {folder_key});
}

SyncResult<std::vector<std::string>> StateStore::mount_points() {
  return all_rows<std::string>(*connection_,
                               "SELECT relative_path FROM mount_points ORDER BY relative_path", {},
                               text_column);
}

SyncResult<std::optional<std::string>> StateStore::get_setting(std::string_view name) {
  // Only a failed prepare or bind returns an error here. A failing step is logged by all_rows, and
  // like a value that is not text it reads as an unset name.
  VX_TRY_ASSIGN(auto values,
                all_rows<std::string>(*connection_, "SELECT value FROM settings WHERE name = ?1",
                                      {name}, text_column));
  if (values.empty()) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(values.front()));
}

SyncResult<void> StateStore::set_setting(std::string_view name, std::string_view value) {
  return sqlite::write(*connection_,
                       "INSERT INTO settings (name, value) VALUES (?1, ?2) "
                       "ON CONFLICT(name) DO UPDATE SET value = excluded.value",
                       {name, value});
}

}  // namespace vx
