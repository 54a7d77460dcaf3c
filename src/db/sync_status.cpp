/*
 * Maps statuses to their stored texts and back by scanning one shared table, so the two directions
 * cannot drift apart.
 */
#include "db/sync_status.h"

#include <array>
#include <utility>

namespace vx {
namespace {

// A new status needs a row here, or to_text yields "error" and the row reads back as Error. The
// texts are stored, so changing one makes existing rows unreadable under it.
constexpr std::array<std::pair<SyncStatus, std::string_view>, 9> kTexts = {{
    {SyncStatus::Synced, "synced"},
    {SyncStatus::LocalNewer, "local_newer"},
    {SyncStatus::RemoteNewer, "remote_newer"},
    {SyncStatus::Conflict, "conflict"},
    {SyncStatus::LocalOnly, "local_only"},
    {SyncStatus::RemoteOnly, "remote_only"},
    {SyncStatus::Uploading, "uploading"},
    {SyncStatus::Downloading, "downloading"},
    {SyncStatus::Error, "error"},
}};

}  // namespace

std::string_view to_text(SyncStatus status) {
  for (const auto& [value, text] : kTexts) {
    if (value == status) {
      return text;
    }
  }
  return "error";
}

SyncStatus sync_status_from_text(std::string_view text) {
  for (const auto& [value, stored] : kTexts) {
    if (stored == text) {
      return value;
    }
  }
  return SyncStatus::Error;
}

}  // namespace vx
