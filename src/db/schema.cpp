/*
 * Sets up a connection and brings sync.db to the current table layout. create_schema makes what
 * does not exist but leaves an existing table's columns alone, so add_missing_columns must run
 * after it to widen an older sync_state. A new sync_state column therefore belongs both in kSchema
 * and among the ALTER statements, with the same type and default.
 */
#include "db/schema.h"

#include <string>
#include <utility>

#include "db/sqlite_handle.h"

namespace vx::sqlite {
namespace {

// The journal mode is stored in the database file, but the other three settings last only as long
// as the connection, so the batch has to run on each new one.
constexpr const char* kPragmas =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA busy_timeout = 5000;"
    "PRAGMA synchronous = NORMAL;"
    "PRAGMA foreign_keys = ON;";

// Written as the stored schema text should read (`sqlite3 sync.db .schema`).
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sync_state (
    relative_path   TEXT PRIMARY KEY,
    remote_id       TEXT,
    local_checksum  TEXT NOT NULL DEFAULT '',
    remote_checksum TEXT,
    local_mtime     INTEGER NOT NULL DEFAULT 0,
    local_size      INTEGER NOT NULL DEFAULT 0,
    remote_mtime    INTEGER,
    status          TEXT NOT NULL DEFAULT 'local_only',
    error_count     INTEGER NOT NULL DEFAULT 0,
    is_pinned       INTEGER NOT NULL DEFAULT 0,
    is_hydrated     INTEGER NOT NULL DEFAULT 1,
    local_mtime_ns  INTEGER,
    local_inode     INTEGER,
    retry_at        INTEGER,
    failure         TEXT
);
CREATE TABLE IF NOT EXISTS cursor (
    id        INTEGER PRIMARY KEY CHECK (id = 1),
    last_sync TEXT NOT NULL DEFAULT '1970-01-01T00:00:00Z'
);
INSERT OR IGNORE INTO cursor (id, last_sync) VALUES (1, '1970-01-01T00:00:00Z');
CREATE INDEX IF NOT EXISTS idx_sync_status ON sync_state(status);
CREATE INDEX IF NOT EXISTS idx_sync_remote_id ON sync_state(remote_id);
CREATE INDEX IF NOT EXISTS idx_sync_local_checksum ON sync_state(local_checksum);
CREATE TABLE IF NOT EXISTS held_deletions (
    relative_path TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS mount_points (
    relative_path TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS refused_names (
    remote_id TEXT PRIMARY KEY,
    file_name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pending_deletions (
    relative_path TEXT PRIMARY KEY,
    error_count   INTEGER NOT NULL DEFAULT 0,
    retry_at      INTEGER,
    failure       TEXT
);
CREATE TABLE IF NOT EXISTS settings (
    name  TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// SQLite adds a NOT NULL column only with a non-null default, which existing rows then take: they
// become not pinned and hydrated, as in kSchema.
constexpr const char* kNewColumns =
    "ALTER TABLE sync_state ADD COLUMN is_pinned INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE sync_state ADD COLUMN is_hydrated INTEGER NOT NULL DEFAULT 1;";

// Columns added later, each probed on its own: (name, the ALTER that adds it).
constexpr std::pair<const char*, const char*> kLaterColumns[] = {
    {"local_mtime_ns", "ALTER TABLE sync_state ADD COLUMN local_mtime_ns INTEGER;"},
    {"local_inode", "ALTER TABLE sync_state ADD COLUMN local_inode INTEGER;"},
    {"retry_at", "ALTER TABLE sync_state ADD COLUMN retry_at INTEGER;"},
    {"failure", "ALTER TABLE sync_state ADD COLUMN failure TEXT;"},
};

}  // namespace

SyncResult<void> apply_connection_pragmas(sqlite3* db) {
  return exec(db, kPragmas);
}

// On an older table the indexes are created before any column is added, so kSchema can index only
// columns that the oldest table has. An index on retry_at, say, would fail there and end the
// batch.
SyncResult<void> create_schema(sqlite3* db) {
  return exec(db, kSchema);
}

void add_missing_columns(sqlite3* db) {
  // Preparing is enough to probe: SQLite resolves column names when it compiles the statement, so
  // an absent column fails here and no row is read.
  if (!prepare(db, "SELECT is_pinned FROM sync_state LIMIT 0")) {
    (void)exec(db, kNewColumns);
  }
  // These columns allow NULL and have no default, so existing rows read back as absent optionals.
  for (const auto& [name, alter] : kLaterColumns) {
    if (!prepare(db, std::string("SELECT ") + name + " FROM sync_state LIMIT 0")) {
      (void)exec(db, alter);  // a failure shows at the first statement that needs the column
    }
  }
}

}  // namespace vx::sqlite
