// Fetching one remote file into the sync folder.
#pragma once

#include "db/sync_state_record.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Downloads the remote file of `row` through a temporary file beside it
// (written chunk by chunk, never shared with another download), then renames
// it into place and records the row as synced with the downloaded checksum.
// Nothing happens for a row without remote_id. Folders on the way are
// reached and created without following links: below a link, or where a
// folder holding a file has the file's name, nothing is written (a folder
// holding no file is removed). If the local file changed since its row was
// written (size, nanosecond mtime, inode) and now holds neither the bytes
// the row recorded as sent nor the downloaded ones, it is kept as a
// conflict copy first; if that is not possible, the local file stays and
// the download is abandoned. The row records the checksum and facts of the
// bytes written, not of a later read of the file. Every failure is logged,
// recorded as an error of the row and leaves no temporary file; an
// authentication failure that cannot be renewed leaves the row downloading.
// REQUIRES: `row` is a copy of the file's row; the engine outlives the task.
Task<void> download_file(SyncEngine& engine, SyncStateRecord row);

}  // namespace vx
