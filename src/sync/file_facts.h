// The facts the engine records about a local file to notice changes
// cheaply: its length, its last-write time and its identity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "db/sync_state_record.h"
#include "error/result.h"
#include "platform/file_metadata.h"

namespace vx {

struct FileFacts {
  std::int64_t size = 0;
  std::int64_t mtime = 0;     // seconds since 1970-01-01 UTC, sub-second part cut off
  std::int64_t mtime_ns = 0;  // the same time to the nanosecond
  std::uint64_t inode = 0;    // the file's identity within its file system
};

// The facts of the file at `path`, from one metadata read (symbolic links
// are followed). The mtime is 0 when the time lies before 1970. Fails for
// anything but a regular file.
Result<FileFacts, std::error_code> read_file_facts(const std::filesystem::path& path);

// The last-write time of the file at `path` as above; 0 when it cannot be
// read.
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
