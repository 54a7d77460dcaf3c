/*
 * Checks the sync-state store from two sides: through its own calls, and through a second, raw
 * connection to the same database file that reads columns directly, plants a trigger and deletes
 * rows. GoogleTest builds a new fixture object for each test, so every test starts on its own
 * freshly migrated database and none depends on another's rows. Most tests write with put(), act
 * through the store, then compare whole records or raw rows. A failed assertion inside put() ends
 * only that helper, so the test body carries on after it.
 */
#include "db/state_store.h"

#include <gtest/gtest.h>

#include "db/store_fixture.h"

namespace vx {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using StateStoreRows = testing::StoreTest;

// Values are picked so that a narrowed, swapped or dropped column shows up in a comparison. The
// size does not fit in 32 bits, one mtime is negative, the two checksums differ, and both flags
// are the opposite of what a sparse record has. SQLite integers are signed 64-bit, so the inode
// cannot be held there as the same positive number, yet it must read back equal.
SyncStateRecord full_record() {
  return {.relative_path = "Docs/Plans/a.txt",
          .remote_id = "r-1",
          .local_checksum = std::string(64, 'a'),
          .remote_checksum = std::string(64, 'b'),
          .local_mtime = 1'700'000'000,
          .local_size = 5'000'000'000,
          .remote_mtime = -5,
          .status = SyncStatus::Conflict,
          .error_count = 3,
          .is_pinned = true,
          .is_hydrated = false,
          .local_mtime_ns = 1'700'000'000'123'456'789,
          .local_inode = 0xFFFF'FFFF'FFFF'FFF0};  // above the signed range
}

TEST_F(StateStoreRows, UpsertThenReadRoundTripsEveryField) {
  const SyncStateRecord full = full_record();
  const SyncStateRecord sparse = {.relative_path = "b.txt"};  // absent optionals, "" checksum
  put(full);
  put(sparse);

  EXPECT_EQ(row(full.relative_path), full);
  EXPECT_EQ(row("b.txt"), sparse);
  // Read past the store, because a wrong default written and read back in the same way would pass
  // the round trip above. Absent optionals must be NULL, and the fields left unset land as
  // local_only and hydrated.
  EXPECT_EQ(raw_.rows("SELECT remote_id, remote_checksum, remote_mtime, local_checksum, "
                      "status, is_hydrated FROM sync_state WHERE relative_path = 'b.txt'"),
            (Rows{{"NULL", "NULL", "NULL", "", "local_only", "1"}}));
  EXPECT_EQ(raw_.rows("SELECT local_mtime_ns, local_inode FROM sync_state "
                      "WHERE relative_path = 'b.txt'"),
            (Rows{{"NULL", "NULL"}}));
  auto by_id = store_.get_by_remote_id("r-1");
  ASSERT_TRUE(by_id.ok()) << by_id.error().debug();
  EXPECT_EQ(*by_id, full);
  EXPECT_EQ(row("missing.txt"), std::nullopt);
  // The fallback is a real record on purpose: a failed lookup would yield it and not match, so
  // only a successful lookup that found nothing passes.
  EXPECT_EQ(store_.get_by_remote_id("r-404").value_or(full), std::nullopt);
}

TEST_F(StateStoreRows, UpsertOverwritesEveryColumnOfAnExistingRow) {
  put(full_record());
  // Leaves out the remote id, remote checksum, mtimes and error count that the first record had.
  // An upsert that merged, or skipped absent fields, would keep the old values and fail the
  // comparison.
  const SyncStateRecord replacement = {
      .relative_path = "Docs/Plans/a.txt", .local_checksum = "new", .status = SyncStatus::Synced};
  put(replacement);
  EXPECT_EQ(row("Docs/Plans/a.txt"), replacement);
  EXPECT_EQ(raw_.rows("SELECT count(*) FROM sync_state"), (Rows{{"1"}}));
}

TEST_F(StateStoreRows, UpsertAllWritesEveryRowOrNone) {
  const std::vector<SyncStateRecord> rows = {
      full_record(), {.relative_path = "b.txt", .status = SyncStatus::LocalOnly}};
  ASSERT_TRUE(store_.upsert_all(rows).ok());
  EXPECT_EQ(row("Docs/Plans/a.txt"), full_record());
  EXPECT_EQ(row("b.txt"), rows[1]);

  // Makes one chosen key fail inside SQLite. ABORT undoes only the statement that raised it and
  // leaves an open transaction open, so earlier rows of the batch vanish only if the store itself
  // rolls back.
  raw_.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON sync_state WHEN NEW.relative_path = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // The good row comes before the refused one, so that there is already a write to undo when the
  // batch fails.
  const std::vector<SyncStateRecord> failing = {
      {.relative_path = "c.txt", .status = SyncStatus::LocalOnly},
      {.relative_path = "bad", .status = SyncStatus::LocalOnly}};
  EXPECT_FALSE(store_.upsert_all(failing).ok());
  EXPECT_EQ(raw_.rows("SELECT relative_path FROM sync_state ORDER BY 1"),
            (Rows{{"Docs/Plans/a.txt"}, {"b.txt"}}));
  // The connection is usable afterwards: no transaction was left open.
  ASSERT_TRUE(store_.upsert_all(std::span(failing).first(1)).ok());
  // Two rows from the first batch plus c.txt, which goes in now that it is sent without the
  // refused row.
  EXPECT_EQ(raw_.rows("SELECT count(*) FROM sync_state"), (Rows{{"3"}}));
}

TEST_F(StateStoreRows, KeysAreComparedByteForByte) {
  put({.relative_path = "Report.txt", .local_checksum = "upper"});
  put({.relative_path = "report.txt", .local_checksum = "lower"});
  // The explicit length of 7 keeps the part after the zero byte (3 + 1 + 3). Built from the
  // literal alone, the string would stop at "nul".
  put({.relative_path = std::string("nul\0key", 7), .local_checksum = "nul"});

  EXPECT_EQ(row("Report.txt")->local_checksum, "upper");
  EXPECT_EQ(row("report.txt")->local_checksum, "lower");
  EXPECT_EQ(row("REPORT.TXT"), std::nullopt);
  EXPECT_EQ(row(std::string("nul\0key", 7))->local_checksum, "nul");
  // A key cut at its zero byte on the way in would be found here.
  EXPECT_EQ(row("nul"), std::nullopt);
}

// Six keys read two at a time give the pages B and a.txt, then a/b.txt and a/b/c.txt, then a/bc
// and the non-ASCII key, and a fourth, empty page ends the loop.
TEST_F(StateStoreRows, PagesReadEveryRowOnceInByteOrder) {
  // The order of paths as bytes: '.' < '/' < 'Z' < 'a' < any byte of a
  // character beyond ASCII.
  const std::vector<std::string> keys = {"a.txt", "a/b.txt", "a/b/c.txt", "a/bc", "B", "\xc3\xa9"};
  for (const auto& key : keys) {
    put({.relative_path = key});
  }
  std::vector<std::string> read;
  std::string after;
  for (;;) {
    auto page = store_.get_page_after(after, 2);
    // Asserted rather than expected, so that a failing read leaves the loop.
    ASSERT_TRUE(page.ok());
    if (page->empty()) {
      break;
    }
    EXPECT_LE(page->size(), 2U);
    for (const auto& row : *page) {
      read.push_back(row.relative_path);
    }
    // The last key read is where the next page starts, and that key must not be returned again: a
    // page that included it would repeat rows and the loop would never see an empty one. The page
    // is known to be non-empty here, so back() has an element.
    after = read.back();
  }
  const std::vector<std::string> expected = {"B",         "a.txt", "a/b.txt",
                                             "a/b/c.txt", "a/bc",  "\xc3\xa9"};
  EXPECT_EQ(read, expected);
}

TEST_F(StateStoreRows, KeyTextIsDataNotSql) {
  // The quote would close a string literal if the key were pasted into a statement. The key has to
  // work as a plain value in the insert, the update and the lookup.
  const std::string hostile = "x'; DROP TABLE sync_state; --";
  put({.relative_path = hostile});
  ASSERT_TRUE(store_.update_status(hostile, SyncStatus::Synced).ok());
  EXPECT_EQ(row(hostile)->status, SyncStatus::Synced);
  EXPECT_EQ(raw_.rows("SELECT count(*) FROM sync_state"), (Rows{{"1"}}));
}

TEST_F(StateStoreRows, WritesOnAMissingPathSucceedAndChangeNothing) {
  put({.relative_path = "kept.txt", .status = SyncStatus::Synced});
  // The whole table is compared, so a missing path may neither touch another row nor create a new
  // one.
  const Rows before = raw_.rows("SELECT * FROM sync_state");

  EXPECT_TRUE(store_.update_status("missing.txt", SyncStatus::Conflict).ok());
  EXPECT_TRUE(store_.increment_error("missing.txt").ok());
  EXPECT_TRUE(store_.remove("missing.txt").ok());

  EXPECT_EQ(raw_.rows("SELECT * FROM sync_state"), before);
}

TEST_F(StateStoreRows, StatusUpdateAndRemoveActOnTheRow) {
  put({.relative_path = "a.txt", .error_count = 2});
  ASSERT_TRUE(store_.update_status("a.txt", SyncStatus::Uploading).ok());
  EXPECT_EQ(row("a.txt")->status, SyncStatus::Uploading);
  // Changing the status leaves the error count as it was.
  EXPECT_EQ(row("a.txt")->error_count, 2);
  ASSERT_TRUE(store_.remove("a.txt").ok());
  EXPECT_EQ(row("a.txt"), std::nullopt);
}

TEST_F(StateStoreRows, ErrorsNeverTakeARowOutOfPending) {
  put({.relative_path = "flaky.txt", .status = SyncStatus::LocalNewer});
  // Repeated failures move the row from LocalNewer to Error but set no limit within these seven
  // after which it stops being offered as pending.
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(store_.increment_error("flaky.txt").ok());
  }
  EXPECT_EQ(row("flaky.txt")->status, SyncStatus::Error);
  EXPECT_EQ(row("flaky.txt")->error_count, 7);
  EXPECT_EQ(pending_keys(), std::vector<std::string>{"flaky.txt"});
}

// Each row waits on its own clock; a wait set further ahead than the
// longest one was set before the clock went back, and is over.
TEST_F(StateStoreRows, DueRowsAreThoseWhoseWaitIsOver) {
  // The local mtimes below fall from 6 to 1 in the order of the puts, which fixes the expected
  // order of due rows as newest first.
  constexpr std::int64_t now = 1000;
  put({.relative_path = "free.txt", .local_mtime = 6, .status = SyncStatus::LocalOnly});
  // A wait that ends exactly now is already over; one second more, as in the next row, is not.
  put({.relative_path = "ended.txt",
       .local_mtime = 5,
       .status = SyncStatus::LocalNewer,
       .retry_at = now});
  put({.relative_path = "later.txt",
       .local_mtime = 4,
       .status = SyncStatus::LocalNewer,
       .retry_at = now + 1});
  put({.relative_path = "on-change.txt",
       .local_mtime = 3,
       .status = SyncStatus::LocalNewer,
       .retry_at = kRetryOnChange});
  // Ends at 6000, past the limit of 4600 that due_keys passes as now + 3600, so the row is due
  // although its time lies ahead.
  put({.relative_path = "clock-back.txt",
       .local_mtime = 2,
       .status = SyncStatus::RemoteNewer,
       .retry_at = now + 5000});
  put({.relative_path = "synced.txt", .local_mtime = 1, .status = SyncStatus::Synced});
  const auto due_keys = [&] {
    std::vector<std::string> keys;
    const auto due_rows = store_.get_due(now, now + 3600).value();
    for (const auto& due : due_rows) {
      keys.push_back(due.relative_path);
    }
    return keys;
  };
  EXPECT_EQ(due_keys(), (std::vector<std::string>{"free.txt", "ended.txt", "clock-back.txt"}));

  // Clearing every wait frees later.txt and on-change.txt too, while synced.txt stays out because
  // its status, not a wait, excludes it.
  ASSERT_TRUE(store_.clear_waits().ok());
  EXPECT_EQ(due_keys(), (std::vector<std::string>{"free.txt", "ended.txt", "later.txt",
                                                  "on-change.txt", "clock-back.txt"}));
}

TEST_F(StateStoreRows, WaitsEndByCauseAndFailuresAreCountedByCause) {
  put({.relative_path = "a.txt",
       .status = SyncStatus::LocalNewer,
       .error_count = 2,
       .retry_at = 9000,
       .failure = "unreachable"});
  put({.relative_path = "b.txt",
       .status = SyncStatus::LocalNewer,
       .error_count = 1,
       .retry_at = 9000,
       .failure = "storage_full"});
  put({.relative_path = "c.txt",
       .status = SyncStatus::RemoteNewer,
       .error_count = 1,
       .retry_at = 9000,
       .failure = "storage_full"});
  put({.relative_path = "old.txt", .status = SyncStatus::Error, .error_count = 5});
  // A synced row that still carries a cause must not appear in the failure counts.
  put({.relative_path = "done.txt",
       .status = SyncStatus::Synced,
       .error_count = 3,
       .failure = "refused"});
  ASSERT_TRUE(store_.set_pending_deletion({"gone.txt", 1, 9000, "unreachable"}).ok());

  // Ends the waits of one cause in both the rows and the pending deletions. The error count stays,
  // and b.txt keeps its wait because its cause differs.
  ASSERT_TRUE(store_.clear_waits_of("unreachable").ok());
  EXPECT_EQ(row("a.txt")->retry_at, std::nullopt);
  EXPECT_EQ(row("a.txt")->error_count, 2);
  EXPECT_EQ(row("b.txt")->retry_at, 9000);
  EXPECT_EQ(store_.pending_deletions().value(),
            (std::vector<PendingDeletion>{{"gone.txt", 1, std::nullopt, "unreachable"}}));
  // Rows are counted, not their errors: old.txt has five errors and adds one. The row a.txt and
  // the deletion gone.txt share a cause, yet it counts once, so the two kinds are not added
  // together.
  EXPECT_EQ(
      store_.failure_counts().value(),
      (std::map<std::string, std::int64_t>{{"", 1}, {"storage_full", 2}, {"unreachable", 1}}));

  ASSERT_TRUE(store_.remove_pending_deletion("gone.txt").ok());
  EXPECT_TRUE(store_.pending_deletions().value().empty());
}

TEST_F(StateStoreRows, PendingListsUnsyncedRowsNewestFirst) {
  put({.relative_path = "old.txt", .local_mtime = 100, .status = SyncStatus::LocalOnly});
  // Has the newest mtime of all, so it would come first if synced rows were not left out.
  put({.relative_path = "done.txt", .local_mtime = 500, .status = SyncStatus::Synced});
  put({.relative_path = "new.txt", .local_mtime = 300, .status = SyncStatus::RemoteNewer});
  put({.relative_path = "mid.txt", .local_mtime = 200, .status = SyncStatus::Error});
  EXPECT_EQ(pending_keys(), (std::vector<std::string>{"new.txt", "mid.txt", "old.txt"}));
}

// Contents wait to reach the service under another name while a row holding
// them is not confirmed there.
TEST_F(StateStoreRows, UnsentCopiesAreRowsWhoseContentsTheServiceHasNotConfirmed) {
  // Status decides in most cases: RemoteNewer and Conflict are not unsent even though the
  // checksums differ. For Error the status says too little, so the remote checksum settles it:
  // "old" against the local "c" is unsent, "c" against "c" is not.
  const struct {
    SyncStatus status;
    std::optional<std::string> remote_checksum;
    bool unsent;
  } cases[] = {
      {SyncStatus::LocalOnly, std::nullopt, true},
      {SyncStatus::LocalNewer, "old", true},
      {SyncStatus::Uploading, "old", true},
      {SyncStatus::Error, "old", true},
      {SyncStatus::Error, "c", false},
      {SyncStatus::Synced, "c", false},
      {SyncStatus::RemoteNewer, "new", false},
      {SyncStatus::Conflict, "new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_text(c.status)));
    // The same path each time, so every case overwrites the one before and the table holds a
    // single row.
    put({.relative_path = "copy.txt",
         .local_checksum = "c",
         .remote_checksum = c.remote_checksum,
         .status = c.status});
    EXPECT_EQ(store_.unsent_copies("c", "old-name.txt", 4).value(),
              c.unsent ? std::vector<std::string>{"copy.txt"} : std::vector<std::string>{});
    EXPECT_TRUE(store_.unsent_copies("c", "copy.txt", 4).value().empty());  // not itself
    EXPECT_TRUE(store_.unsent_copies("other", "old-name.txt", 4).value().empty());
  }
  EXPECT_TRUE(store_.unsent_copies("", "old-name.txt", 4).value().empty());
}

TEST_F(StateStoreRows, CursorIsStoredVerbatim) {
  const std::string cursor = "2024-05-01T12:00:00.123456Z|opaque?&=";
  ASSERT_TRUE(store_.set_cursor(cursor).ok());
  EXPECT_EQ(store_.get_cursor().value_or(""), cursor);
}

TEST_F(StateStoreRows, MissingCursorRowFailsReadsButNotWrites) {
  raw_.exec("DELETE FROM cursor;");
  // Succeeds without adding a row, as the count below shows. The cursor row therefore has to exist
  // already, and the migration is what provides it in the other tests.
  EXPECT_TRUE(store_.set_cursor("anything").ok());
  auto cursor = store_.get_cursor();
  ASSERT_FALSE(cursor.ok());
  EXPECT_EQ(cursor.error().kind(), SyncError::Kind::Database);
  EXPECT_EQ(raw_.rows("SELECT count(*) FROM cursor"), (Rows{{"0"}}));
}

TEST_F(StateStoreRows, CopiesShareOneConnection) {
  StateStore copy = store_;
  ASSERT_TRUE(copy.upsert({.relative_path = "via-copy.txt"}).ok());
  EXPECT_TRUE(row("via-copy.txt").has_value());
}

TEST_F(StateStoreRows, StoredStateSurvivesReopening) {
  put(full_record());
  ASSERT_TRUE(store_.set_cursor("c-9").ok());
  // Opens a second store while the first is still open, and runs the migration again on a migrated
  // file, which must leave the stored rows and cursor alone.
  StateStore reopened = open_store(path_);
  EXPECT_EQ(reopened.get_by_path("Docs/Plans/a.txt").value_or(std::nullopt), full_record());
  EXPECT_EQ(reopened.get_cursor().value_or(""), "c-9");
}

}  // namespace
}  // namespace vx
