// The local half of change detection: walks the whole sync folder and
// records every file whose contents may have changed in its sync_state row.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "sync/sync_engine.h"

namespace vx {

// What a scan saw, for the deletion pass that follows it.
struct ScanOutcome {
  // The keys of the rows the walk found no file for (complete scans only),
  // in key order: their files may be gone, or be ignored, or have appeared
  // during the scan.
  std::vector<std::string> unseen_keys;
  // The checksum of every file hashed because it was new or changed: a
  // vanished file whose contents are here again was renamed or moved.
  std::unordered_set<std::string> new_checksums;
  // Files whose metadata or contents could not be read, or whose row could
  // not be read or written.
  std::unordered_set<std::string> unreadable;
  // Folders (keys) on which another file system is mounted, and recorded
  // mount points that now hold files on their parent's file system: plain
  // folders again.
  std::unordered_set<std::string> mount_points;
  std::unordered_set<std::string> plain_again;
  // False iff the scan stopped early because the engine is stopping.
  bool complete = true;
};

// Looks at every regular file below the sync folder that is not ignored:
// skips it when its row is synced with the same mtime and size, when it is
// a placeholder never fetched (cloud_filter, empty, row not hydrated), or
// when its row's last transfer failed (it waits for its retry) and the file
// is unchanged; otherwise hashes it and writes its row with the status of
// classify_local_content (its failures are forgotten only when the contents
// changed). A name holding a backslash is skipped with a warning: the
// service would take it for a folder separator, and so is a name that is not
// valid UTF-8 (it counts as unreadable). Folders that are mount points are
// recorded in the store, and a recorded one holding files of its parent's
// file system is forgotten (local_change_rules.h). Rows are written in
// transactions of bounded size (row_batch.h), and read beside the walk in
// pages (ordered_rows.h) rather than looked up file by file. Never contacts the service
// and never touches a file. Failures are confined to one file and logged as
// warnings. Blocks the calling thread meanwhile; stops early once the
// engine is stopping.
ScanOutcome scan_local_files(SyncEngine& engine);

}  // namespace vx
