// SyncStatus: what the engine last decided about one file, stored in the
// status column as one of nine fixed texts.
#pragma once

#include <string_view>

namespace vx {

enum class SyncStatus {
  Synced,
  LocalNewer,
  RemoteNewer,
  Conflict,
  LocalOnly,
  RemoteOnly,
  Uploading,
  Downloading,
  Error,
};

// The stored text, e.g. "local_newer".
std::string_view to_text(SyncStatus status);

// Exact, case-sensitive inverse of to_text; any other text is Error, so a
// row written by another version still reads.
SyncStatus sync_status_from_text(std::string_view text);

}  // namespace vx
