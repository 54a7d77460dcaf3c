/*
 * Checks how a state database is opened and migrated: the schema a new file gets, the columns an
 * older table gains, the permissions of the files and the paths that are refused. Older layouts
 * are built through a plain SQLite connection, then opened with open_migrated and read back
 * through the store or raw SQL. That order matters, because the old table and its rows must be in
 * the file before migration runs.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>

#include "db/raw_db.h"
#include "db/state_store.h"
#include "support/temp_folder.h"
#include "support/under_wine.h"
#include "support/users_only.h"

namespace vx {
namespace {

using testing::RawDb;
using testing::TempFolder;
using Rows = std::vector<std::vector<std::string>>;

// The cursor of a database that has not synced yet; it must match the column default in the cursor
// table.
constexpr const char* kEpoch = "1970-01-01T00:00:00Z";

// Returns a value, so failures are reported with EXPECT: the bare return inside ASSERT does not
// compile in such a function.
StateStore open_migrated(const std::filesystem::path& path) {
  auto store = StateStore::open(path);
  EXPECT_TRUE(store.ok()) << store.error().debug();
  auto migrated = store->migrate();
  EXPECT_TRUE(migrated.ok()) << migrated.error().debug();
  return std::move(store).value();
}

std::string table_info(RawDb& raw, const std::string& table) {
  std::string out;
  for (const auto& row : raw.rows("PRAGMA table_info(" + table + ")")) {
    out += row[1] + " " + row[2] + " notnull=" + row[3] + " default=" + row[4] + " pk=" + row[5] +
           "\n";
  }
  return out;
}

TEST(StateStoreSchema, SqliteIsRecentEnough) {
  // SQLite encodes its version as major * 1000000 + minor * 1000 + patch, so this asks for 3.46.0
  // or later. The function reports the library in use at run time, not the header.
  EXPECT_GE(sqlite3_libversion_number(), 3046000);
}

TEST(StateStoreSchema, NewFileGetsTablesIndexesAndCursorRow) {
  TempFolder dir;
  // Neither "data" nor "nested" exists yet, so open has to create both.
  const auto path = dir.path() / "data" / "nested" / "sync.db";
  StateStore store = open_migrated(path);
  ASSERT_TRUE(std::filesystem::exists(path));

  RawDb raw(path);
  // SQLite does not make a TEXT primary key NOT NULL by itself, which is why relative_path shows
  // notnull=0 with pk=1.
  EXPECT_EQ(table_info(raw, "sync_state"),
            "relative_path TEXT notnull=0 default=NULL pk=1\n"
            "remote_id TEXT notnull=0 default=NULL pk=0\n"
            "local_checksum TEXT notnull=1 default='' pk=0\n"
            "remote_checksum TEXT notnull=0 default=NULL pk=0\n"
            "local_mtime INTEGER notnull=1 default=0 pk=0\n"
            "local_size INTEGER notnull=1 default=0 pk=0\n"
            "remote_mtime INTEGER notnull=0 default=NULL pk=0\n"
            "status TEXT notnull=1 default='local_only' pk=0\n"
            "error_count INTEGER notnull=1 default=0 pk=0\n"
            "is_pinned INTEGER notnull=1 default=0 pk=0\n"
            "is_hydrated INTEGER notnull=1 default=1 pk=0\n"
            "local_mtime_ns INTEGER notnull=0 default=NULL pk=0\n"
            "local_inode INTEGER notnull=0 default=NULL pk=0\n"
            "retry_at INTEGER notnull=0 default=NULL pk=0\n"
            "failure TEXT notnull=0 default=NULL pk=0\n");
  EXPECT_EQ(table_info(raw, "pending_deletions"),
            "relative_path TEXT notnull=0 default=NULL pk=1\n"
            "error_count INTEGER notnull=1 default=0 pk=0\n"
            "retry_at INTEGER notnull=0 default=NULL pk=0\n"
            "failure TEXT notnull=0 default=NULL pk=0\n");
  EXPECT_EQ(table_info(raw, "cursor"),
            "id INTEGER notnull=0 default=NULL pk=1\n"
            "last_sync TEXT notnull=1 default='1970-01-01T00:00:00Z' pk=0\n");
  // The index SQLite creates by itself for a TEXT primary key has no SQL text, so the filter
  // leaves just the declared ones.
  EXPECT_EQ(raw.rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                     "ORDER BY name"),
            (Rows{{"CREATE INDEX idx_sync_local_checksum ON sync_state(local_checksum)"},
                  {"CREATE INDEX idx_sync_remote_id ON sync_state(remote_id)"},
                  {"CREATE INDEX idx_sync_status ON sync_state(status)"}}));
  // Migration itself inserts this row; no set_cursor call has been made.
  EXPECT_EQ(raw.rows("SELECT id, last_sync FROM cursor"), (Rows{{"1", kEpoch}}));
  // WAL mode is recorded in the database file, so this second connection sees what the store
  // chose.
  EXPECT_EQ(raw.rows("PRAGMA journal_mode"), (Rows{{"wal"}}));

  auto cursor = store.get_cursor();
  ASSERT_TRUE(cursor.ok()) << cursor.error().debug();
  EXPECT_EQ(*cursor, kEpoch);
}

TEST(StateStoreSchema, MigrateAgainChangesNothing) {
  TempFolder dir;
  const auto path = dir.path() / "sync.db";
  StateStore store = open_migrated(path);
  ASSERT_TRUE(store.upsert({.relative_path = "a.txt", .local_checksum = "c1"}).ok());
  ASSERT_TRUE(store.set_cursor("cursor-7").ok());
  RawDb raw(path);
  // Taken after the first migration, so any later difference comes from running it again.
  const Rows schema_before = raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");

  ASSERT_TRUE(store.migrate().ok());
  // Covers a fresh handle as well: open_migrated migrates once and the chained call once more.
  ASSERT_TRUE(open_migrated(path).migrate().ok());

  EXPECT_EQ(raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema_before);
  EXPECT_EQ(raw.rows("SELECT relative_path, local_checksum FROM sync_state"),
            (Rows{{"a.txt", "c1"}}));
  EXPECT_EQ(store.get_cursor().value_or(""), "cursor-7");
}

// Left without its closing parenthesis so that each test can append further columns before ending
// the statement.
constexpr const char* kLegacyTable =
    "CREATE TABLE sync_state (relative_path TEXT PRIMARY KEY, remote_id TEXT, "
    "local_checksum TEXT NOT NULL DEFAULT '', remote_checksum TEXT, "
    "local_mtime INTEGER NOT NULL DEFAULT 0, local_size INTEGER NOT NULL DEFAULT 0, "
    "remote_mtime INTEGER, status TEXT NOT NULL DEFAULT 'local_only', "
    "error_count INTEGER NOT NULL DEFAULT 0";

TEST(StateStoreSchema, LegacyTableGainsPinnedAndHydratedColumns) {
  TempFolder dir;
  const auto path = dir.path() / "sync.db";
  {
    // The block closes this connection before the store opens the file.
    RawDb raw(path);
    raw.exec(std::string(kLegacyTable) + ");");
    raw.exec("INSERT INTO sync_state (relative_path, status) VALUES ('old.txt', 'synced');");
  }
  StateStore store = open_migrated(path);

  RawDb raw(path);
  // The row is older than both columns and takes their defaults: not pinned, and hydrated.
  EXPECT_EQ(raw.rows("SELECT is_pinned, is_hydrated FROM sync_state"), (Rows{{"0", "1"}}));
  auto row = store.get_by_path("old.txt");
  ASSERT_TRUE(row.ok()) << row.error().debug();
  ASSERT_TRUE(row->has_value());
  EXPECT_EQ((*row)->status, SyncStatus::Synced);
  EXPECT_FALSE((*row)->is_pinned);
  EXPECT_TRUE((*row)->is_hydrated);
  // Facts that were never recorded stay NULL and read as nullopt, so they cannot be mistaken for a
  // real value of 0.
  EXPECT_FALSE((*row)->local_mtime_ns.has_value());
  EXPECT_FALSE((*row)->local_inode.has_value());
}

TEST(StateStoreSchema, TableWithoutFileFactsGainsThemAndKeepsItsRows) {
  TempFolder dir;
  const auto path = dir.path() / "sync.db";
  {
    RawDb raw(path);
    // This table already has both flags and lacks the four later columns: local_mtime_ns,
    // local_inode, retry_at and failure.
    raw.exec(std::string(kLegacyTable) +
             ", is_pinned INTEGER NOT NULL DEFAULT 0, is_hydrated INTEGER NOT NULL DEFAULT 1);");
    raw.exec(
        "INSERT INTO sync_state (relative_path, local_mtime, status) "
        "VALUES ('a.txt', 7, 'synced');");
  }
  StateStore store = open_migrated(path);

  auto row = store.get_by_path("a.txt");
  ASSERT_TRUE(row.ok()) << row.error().debug();
  ASSERT_TRUE(row->has_value());
  EXPECT_EQ((*row)->local_mtime, 7);
  EXPECT_FALSE((*row)->local_mtime_ns.has_value());
  EXPECT_FALSE((*row)->local_inode.has_value());
  EXPECT_FALSE((*row)->retry_at.has_value());
  EXPECT_FALSE((*row)->failure.has_value());
  // Starting from the row as read, the test fills just the added columns, so the final comparison
  // shows that they are stored and that the old ones survive. The nanosecond value is too large
  // for 32 bits.
  SyncStateRecord with_facts = **row;
  with_facts.local_mtime_ns = 7'000'000'001;
  with_facts.local_inode = 42;
  with_facts.retry_at = 1'700'000'030;
  with_facts.failure = "storage_full";
  ASSERT_TRUE(store.upsert(with_facts).ok());
  EXPECT_EQ(store.get_by_path("a.txt").value_or(std::nullopt), with_facts);
}

TEST(StateStoreOpen, DatabaseFilesAreTheUsersOnly) {
  TempFolder dir;
#ifndef _WIN32
  // With the mask cleared, nothing strips permission bits for the store, so the modes below must
  // come from its own doing. The mask belongs to the whole process and is put back at the end.
  const mode_t saved = ::umask(0);
#endif
  const auto path = dir.path() / "data" / "sync.db";
  {
    // The store has to stay open during the checks, because SQLite normally deletes the -wal and
    // -shm files when the last connection closes. The upsert makes sure there has been a write.
    StateStore store = open_migrated(path);
    ASSERT_TRUE(store.upsert({.relative_path = "a.txt"}).ok());
    for (const auto& [file, mode] : {std::pair{dir.path() / "data", 0700u}, std::pair{path, 0600u},
                                     std::pair{dir.path() / "data" / "sync.db-wal", 0600u},
                                     std::pair{dir.path() / "data" / "sync.db-shm", 0600u}}) {
#ifdef _WIN32
      (void)mode;
      // SQLite's journal files take the folder's inherited entries, which
      // Wine does not give new files.
      if (testing::under_wine() && file.extension() != ".db" && file != dir.path() / "data") {
        continue;
      }
      EXPECT_TRUE(testing::users_only(file)) << file;
#else
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
      // st_mode also holds the file type, so the permission bits are masked out before comparing.
      EXPECT_EQ(info.st_mode & 0777, mode) << file;
#endif
    }
  }
#ifndef _WIN32
  ::umask(saved);
#endif
}

TEST(StateStoreSchema, TableWithPinnedButNotHydratedIsLeftAndUnreadable) {
  TempFolder dir;
  const auto path = dir.path() / "sync.db";
  {
    RawDb raw(path);
    raw.exec(std::string(kLegacyTable) + ", is_pinned INTEGER NOT NULL DEFAULT 0);");
    raw.exec("INSERT INTO sync_state (relative_path) VALUES ('a.txt');");
  }
  // Migration reports success on this half-way layout, as open_migrated checks; the trouble shows
  // when rows are read.
  StateStore store = open_migrated(path);

  RawDb raw(path);
  EXPECT_EQ(raw.rows("SELECT count(*) FROM pragma_table_info('sync_state') "
                     "WHERE name = 'is_hydrated'"),
            (Rows{{"0"}}));
  auto row = store.get_by_path("a.txt");
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error().kind(), SyncError::Kind::Database);
  EXPECT_NE(row.error().text().find("is_hydrated"), std::string::npos) << row.error().text();
  // A single bad value makes get_pending skip one row, but a missing column affects the whole
  // query, so here the call itself fails.
  auto pending = store.get_pending();
  ASSERT_FALSE(pending.ok());
  EXPECT_EQ(pending.error().kind(), SyncError::Kind::Database);
}

TEST(StateStoreOpen, FolderThatCannotBeCreatedIsAnIoError) {
  TempFolder dir;
  const auto blocker = dir.path() / "file";
  { std::ofstream(blocker) << "x"; }
  // "file" is a regular file, so no folder can be made below it. The error names the folder that
  // failed, not the database path.
  auto store = StateStore::open(blocker / "data" / "sync.db");
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().kind(), SyncError::Kind::Io);
  EXPECT_EQ(store.error().text(), (blocker / "data").string());
}

TEST(StateStoreOpen, UnusablePathsAreDatabaseErrors) {
  TempFolder dir;
#ifdef _WIN32
  const std::filesystem::path bad = L"bad\xD800";  // an unpaired surrogate: no UTF-8 form
#else
  const std::filesystem::path bad = "bad\xff";  // not UTF-8
#endif
  // The explicit length of 8 keeps the NUL inside the name; built from the literal alone, the
  // string would end after "nul".
  const std::filesystem::path cases[] = {
      dir.path() / bad / "sync.db", dir.path() / std::string("nul\0part", 8) / "sync.db",  // NUL
      dir.path(),  // a folder, not a file
  };
  for (const auto& path : cases) {
    auto store = StateStore::open(path);
    ASSERT_FALSE(store.ok()) << path;
    EXPECT_EQ(store.error().kind(), SyncError::Kind::Database) << path;
    EXPECT_FALSE(store.error().text().empty());
  }
  // Rejected before any folder was made.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / bad));
  // A path cut at its NUL by a C call would have left a folder of this name.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nul"));
}

}  // namespace
}  // namespace vx
