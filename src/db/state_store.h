// StateStore: the per-file sync state and the change-feed cursor, kept in
// one SQLite file (sync.db).
//
// A shared handle: copies use the same connection, which closes when the last
// copy is released. Every method may be called from any thread; calls run one
// at a time under the connection's lock, and each statement commits on its
// own (no operation is part of a larger transaction). Every failure is
// SyncError kind Database, except the folder creation of open (Io).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/account_record.h"
#include "db/sync_state_record.h"
#include "db/sync_status.h"
#include "error/sync_error.h"

namespace vx {

namespace sqlite {
struct Connection;
}

struct PendingDeletion {
  std::string relative_path;
  std::int32_t error_count = 0;
  std::optional<std::int64_t> retry_at{};  // as SyncStateRecord::retry_at
  std::optional<std::string> failure{};

  friend bool operator==(const PendingDeletion&, const PendingDeletion&) = default;
};

class StateStore {
 public:
  // Creates the missing folders above `path` (Io on failure), then opens or
  // creates the database (readable by the user only, as are its journal
  // files) with WAL journaling, a 5000 ms busy wait,
  // synchronous = NORMAL and foreign keys on. A path that is not valid UTF-8
  // or contains a NUL fails with Database before anything is created.
  static SyncResult<StateStore> open(const std::filesystem::path& path);

  // Creates the tables, indexes and the cursor row where missing, and adds
  // is_pinned, is_hydrated, local_mtime_ns and local_inode to an older
  // sync_state. Safe to repeat. The account table is created too; an older
  // database gets it empty.
  SyncResult<void> migrate();

  // The row keyed by `relative_path` (compared byte for byte), or nullopt.
  // Fails when the row exists but is unreadable.
  SyncResult<std::optional<SyncStateRecord>> get_by_path(std::string_view relative_path);
  // The first row SQLite returns with this remote id, or nullopt.
  SyncResult<std::optional<SyncStateRecord>> get_by_remote_id(std::string_view remote_id);

  // Postcondition: the row keyed by record.relative_path holds exactly the
  // record's values, whether or not it existed.
  SyncResult<void> upsert(const SyncStateRecord& record);
  // upsert() of each record in one transaction: all of them or none.
  SyncResult<void> upsert_all(std::span<const SyncStateRecord> records);

  // The three writes below succeed and change nothing when no row has the key.
  SyncResult<void> update_status(std::string_view relative_path, SyncStatus status);
  // Raises error_count by one and sets status error.
  SyncResult<void> increment_error(std::string_view relative_path);
  // Deletes the row (named `remove` because `delete` is a C++ keyword).
  SyncResult<void> remove(std::string_view relative_path);

  // Rows that still need work (status not synced), newest local_mtime
  // first. Unreadable rows are skipped; if the query fails midway the rows
  // read so far are returned. Fails only when the query cannot be prepared.
  SyncResult<std::vector<SyncStateRecord>> get_pending();
  // The pending rows whose wait is over at unix second `now`: no retry_at,
  // or one at or before `now`, or one after `latest` (set before the clock
  // went back). Rows waiting for a change of their file are never due.
  SyncResult<std::vector<SyncStateRecord>> get_due(std::int64_t now, std::int64_t latest);
  // Every row and pending deletion may be tried at once, also those
  // waiting for a change of their file; the failures stay counted.
  SyncResult<void> clear_waits();
  // The same for those whose last failure was `failure`.
  SyncResult<void> clear_waits_of(std::string_view failure);
  // For rows not synced whose last transfer failed: how many failed with
  // each cause ("" for a row that names none).
  SyncResult<std::map<std::string, std::int64_t>> failure_counts();

  // Every row keyed below the folder `folder_key` ("Docs" holds "Docs/a.txt"
  // and "Docs/x/b.txt", not "Docs2/c.txt"), in key order. Unreadable rows are
  // skipped.
  SyncResult<std::vector<SyncStateRecord>> get_below(std::string_view folder_key);
  // Every row, in key order. Unreadable rows are skipped.
  SyncResult<std::vector<SyncStateRecord>> get_all();
  // At most `limit` rows keyed after `after_key`, in key order: one page of
  // a read of every row that holds the lock for one page only ("" starts at
  // the first row). Unreadable rows are skipped.
  SyncResult<std::vector<SyncStateRecord>> get_page_after(std::string_view after_key,
                                                          std::size_t limit);
  // The number of rows; of rows whose status is not synced; of those whose
  // last transfer failed (error_count above 0), plus the refused names.
  SyncResult<std::int64_t> count_rows();
  SyncResult<std::int64_t> count_unsynced();
  SyncResult<std::int64_t> count_failing();
  // Keys of at most `limit` rows other than `except_key` that hold contents
  // `checksum` the service has not confirmed (local_only, local_newer,
  // uploading, or a failed transfer of changed contents). None for an empty
  // checksum.
  SyncResult<std::vector<std::string>> unsent_copies(std::string_view checksum,
                                                     std::string_view except_key,
                                                     std::size_t limit);

  // Remote files whose names this system cannot hold: they have no row (no
  // path to hold one), yet they are not synced. One name per remote id.
  SyncResult<void> refuse_name(std::string_view remote_id, std::string_view file_name);
  // The remote file was deleted or given a name that is held: no longer refused.
  SyncResult<void> forget_refused_name(std::string_view remote_id);
  SyncResult<std::int64_t> count_refused_names();

  // Local deletions held back from the service until the user confirms them
  // (keys of rows that stay in sync_state meanwhile).
  SyncResult<void> hold_deletion(std::string_view relative_path);
  SyncResult<void> release_held_deletion(std::string_view relative_path);
  SyncResult<std::vector<std::string>> held_deletions();

  // Folders below the sync folder (keys) that a scan found to be mount
  // points of another file system: while nothing is mounted there, the
  // files below them are absent, not deleted.
  SyncResult<void> record_mount_point(std::string_view folder_key);
  SyncResult<void> forget_mount_point(std::string_view folder_key);
  SyncResult<std::vector<std::string>> mount_points();
  // Local deletions the service has not made yet (it could not be
  // reached, or refused them), with the same retry facts as a row. The row
  // of each stays in sync_state meanwhile.
  SyncResult<std::vector<PendingDeletion>> pending_deletions();
  // Records `deletion` in place of any earlier one of its key.
  SyncResult<void> set_pending_deletion(const PendingDeletion& deletion);
  SyncResult<void> remove_pending_deletion(std::string_view relative_path);

  // A small named value of the client's own (nothing when never set).
  SyncResult<std::optional<std::string>> get_setting(std::string_view name);
  SyncResult<void> set_setting(std::string_view name, std::string_view value);

  // The stored change-feed cursor, exactly as last set. A missing cursor row
  // is an error.
  SyncResult<std::string> get_cursor();
  // Stores the cursor; succeeds without storing anything if the row is gone.
  SyncResult<void> set_cursor(std::string_view cursor);

  // The account whose session made the rows and the cursor; nothing until
  // one is recorded.
  SyncResult<std::optional<AccountRecord>> get_account();
  // Records `account` in place of any earlier one.
  SyncResult<void> set_account(const AccountRecord& account);
  // Deletes every row, held and pending deletion and refused name and sets
  // the cursor back to the beginning of the change feed, all or nothing.
  SyncResult<void> forget_all_files();

 private:
  explicit StateStore(std::shared_ptr<sqlite::Connection> connection);

  std::shared_ptr<sqlite::Connection> connection_;
};

}  // namespace vx
