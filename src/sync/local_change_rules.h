// What a local change means for a file's row, whatever noticed it (the
// scan, the watcher, a full pass looking for files that vanished). The rows
// tell which side holds a version the other has not seen; these rules make
// sure that no such version is replaced or deleted unseen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sync_state_record.h"

namespace vx {

// The status for a row whose local file now has `checksum` (and differs
// from the row's local_checksum, or has no row): local_only for a new file;
// conflict when the service holds a version this device has not fetched
// (remote_newer, conflict, downloading, and remote_only unless the
// checksums agree); synced when the file now equals that remote version;
// otherwise local_newer, or local_only for a file the service does not know.
SyncStatus classify_local_content(const std::optional<SyncStateRecord>& row,
                                  const std::string& checksum);

// What becomes of a row whose local file has disappeared.
enum class GoneAction {
  DeleteRemote,  // the local copy was the synced version: delete it remotely too
  ForgetRow,     // the service never had it: only the row goes
  FetchAgain,    // the service holds a version not fetched here: keep it, fetch it
};

// A row that was never hydrated here (a placeholder's) is fetched again,
// never deleted remotely: its file's absence is not the user's doing.

struct GoneDecision {
  GoneAction action = GoneAction::ForgetRow;
  SyncStatus fetch_as = SyncStatus::RemoteNewer;  // FetchAgain only
};

GoneDecision decide_local_gone(const SyncStateRecord& row);

// True iff nothing that could be this row's file is at `path`: it does not
// exist, a parent is not a folder, or it is something other than a regular
// file. False when the file system cannot tell (access denied, I/O error).
bool local_file_gone(const std::filesystem::path& path);

// True iff `key` lies below one of `mount_points` (folder keys where another
// file system was mounted when scanned) on which nothing is mounted now:
// its file went with its disk and is absent, not deleted, as are the files
// of a sync folder that is missing.
bool absent_with_its_disk(const std::filesystem::path& sync_folder, std::string_view key,
                          const std::vector<std::string>& mount_points);

}  // namespace vx
