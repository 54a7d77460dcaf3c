// Files that vanished from the sync folder: found by the watcher (a path
// that is gone, or a folder that is gone with the rows below it) and by
// every full pass (rows whose files the scan did not see). What becomes of
// each follows decide_local_gone; remote deletions pass a mass-delete guard
// that holds them when one pass or batch would delete more than max_delete
// files and more than half of all rows, until the user confirms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/sync_state_record.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Tells whether a row's file is gone (local_file_gone), unless it lies
// below a recorded mount point whose disk is away: such a file is absent,
// not deleted. Reads the mount points once, at the first missing file.
class GoneFiles {
 public:
  explicit GoneFiles(SyncEngine& engine) : engine_(engine) {}
  bool operator()(const SyncStateRecord& row);

 private:
  SyncEngine& engine_;
  std::optional<SyncResult<std::vector<std::string>>> mounts_;
};

// The rows, as they are now, of those `unseen_keys` (a scan found no file
// for them) whose files are gone.
std::vector<SyncStateRecord> rows_gone_since_scan(SyncEngine& engine,
                                                  const std::vector<std::string>& unseen_keys);

// For a watcher path that is gone (or is no regular file): its own row if
// it has one, otherwise the rows below it as a folder; only rows whose
// files are gone.
std::vector<SyncStateRecord> rows_gone_at(SyncEngine& engine, const std::string& key);

// What needs no service of decide_local_gone's answers for `rows`: rows the
// service never had are forgotten, rows awaiting a remote version are set
// to fetch it again. Returns the rest, which are to be deleted remotely.
std::vector<SyncStateRecord> settle_locally(SyncEngine& engine, std::vector<SyncStateRecord> rows);

// Applies decide_local_gone to every row: rows the service never had are
// forgotten, rows awaiting a remote version are set to fetch it again, and
// remote deletions are made unless the guard holds them. A deletion whose
// contents are among `reappeared` (a rename or move in the same pass or
// window) does not count towards the guard, which compares the count with
// `rows_at_start` (by default the rows there are now). A deletion whose
// contents wait to reach the service under another name (a rename whose
// upload has not succeeded) waits in the deletion window instead: the old
// name stays on the service until the new one is there. Nothing is deleted
// remotely unless the sync folder is present. A remote deletion that fails
// keeps the row and waits as a pending deletion (deletion_retries.h); one
// cut short by a quit keeps the row, and a later pass tries again.
// With OrDefer, deletions beyond the guard are neither held nor made, and
// the answer is true: a watcher batch may hold only half of a rename, so the
// caller runs a full pass, which sees the whole folder, instead.
// REQUIRES: the engine outlives the task.
enum class Guard { Hold, HoldOrDefer };
Task<bool> apply_local_deletions(SyncEngine& engine, std::vector<SyncStateRecord> rows,
                                 const std::unordered_set<std::string>& reappeared,
                                 Guard guard = Guard::Hold,
                                 std::optional<std::int64_t> rows_at_start = std::nullopt);

// Deletes the row's file on the service, then the row, its hold and its
// pending deletion; a failure keeps them and records the pending deletion.
// REQUIRES: the engine outlives the task.
Task<void> delete_everywhere(SyncEngine& engine, const SyncStateRecord& row);

// The user confirmed: every held deletion whose file is still gone is made.
Task<void> confirm_held_deletions(SyncEngine& engine);

// Ends every hold whose file is back (or whose row is gone). Returns how
// many deletions are still held.
std::size_t refresh_held_deletions(SyncEngine& engine);

}  // namespace vx
