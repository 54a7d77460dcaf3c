// SyncStateRecord: one sync_state row as the program holds it, fields in the
// table's column order. Every field has a default, so designated
// initializers may name only the fields that matter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/sync_status.h"

namespace vx {

// retry_at of a row that waits for a change of its file, not for a time.
inline constexpr std::int64_t kRetryOnChange = -1;

struct SyncStateRecord {
  std::string relative_path{};  // key below the sync folder, "/"-separated
  std::optional<std::string> remote_id{};
  std::string local_checksum{};  // "" when unknown
  std::optional<std::string> remote_checksum{};
  std::int64_t local_mtime = 0;  // whole seconds since 1970-01-01 UTC
  std::int64_t local_size = 0;
  std::optional<std::int64_t> remote_mtime{};
  SyncStatus status = SyncStatus::LocalOnly;
  std::int32_t error_count = 0;
  bool is_pinned = false;
  bool is_hydrated = true;
  // What the file looked like when the row was written from it, finer than
  // local_mtime: the last-write time in nanoseconds since 1970 and the
  // file's identity (inode). Absent in rows written before they were kept,
  // and in rows not written from a local file.
  std::optional<std::int64_t> local_mtime_ns{};
  std::optional<std::uint64_t> local_inode{};
  // The row's last failed transfer: when it may be tried again (unix
  // seconds; absent: at once; kRetryOnChange: only after a change of the
  // file or the user's "Sync Now") and what failed (a cause of the retry
  // policy, sync/retry_policy.h). Both absent while nothing fails.
  std::optional<std::int64_t> retry_at{};
  std::optional<std::string> failure{};

  friend bool operator==(const SyncStateRecord&, const SyncStateRecord&) = default;
};

}  // namespace vx
