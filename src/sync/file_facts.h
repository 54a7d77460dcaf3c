// The facts the engine records about a local file to notice changes
// cheaply (platform::FileMetadata: its length, last-write time and
// identity), and small questions about local paths.
#pragma once

#include <cstdint>
#include <filesystem>

#include "db/sync_state_record.h"
#include "platform/file_metadata.h"

namespace vx {

// The whole-second last-write time of the file at `path` (links followed);
// 0 when it cannot be read.
std::int64_t mtime_seconds(const std::filesystem::path& path);

// True iff `path` names a regular file (not a symbolic link to one).
bool is_plain_file(const std::filesystem::path& path);

// True iff something exists at `path` (a dangling symbolic link counts).
bool exists_no_follow(const std::filesystem::path& path);

// True iff the file `metadata` describes is still the one `row` was written
// from: the same size, and the same nanosecond mtime and inode. A row from
// before those were kept is compared by size and whole-second mtime.
bool unchanged_since_row(const platform::FileMetadata& metadata, const SyncStateRecord& row);

// Copies the facts of `metadata` into the local_* columns of `row`.
void record_local_facts(SyncStateRecord& row, const platform::FileMetadata& metadata);

}  // namespace vx
