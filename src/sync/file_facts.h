// The facts the engine records about a local file to notice changes
// cheaply (platform::FileMetadata: its length, last-write time and
// identity), and small questions about local paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "db/sync_state_record.h"
#include "platform/file_metadata.h"
#include "runtime/blocking_pool.h"
#include "runtime/runtime.h"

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

// The checksum of the file at `path`, whose facts are `metadata`: the row's
// local_checksum while the file is unchanged since the row, else read on
// `pool`; nothing when it cannot be read.
// REQUIRES: `pool` outlives the task.
Task<std::optional<std::string>> current_checksum(BlockingPool& pool, const SyncStateRecord& row,
                                                  std::filesystem::path path,
                                                  platform::FileMetadata metadata);

}  // namespace vx
