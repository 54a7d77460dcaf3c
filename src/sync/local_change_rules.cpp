#include "sync/local_change_rules.h"

#include <system_error>

#include "platform/mount_points.h"
#include "text/path_text.h"

namespace vx {
namespace {

bool awaits_remote_version(SyncStatus status) {
  return status == SyncStatus::RemoteNewer || status == SyncStatus::RemoteOnly ||
         status == SyncStatus::Conflict || status == SyncStatus::Downloading;
}

}  // namespace

SyncStatus classify_local_content(const std::optional<SyncStateRecord>& row,
                                  const std::string& checksum) {
  if (!row) {
    return SyncStatus::LocalOnly;
  }
  if (row->local_checksum == checksum) {
    return row->status;
  }
  if (row->remote_id && awaits_remote_version(row->status)) {
    const bool equals_remote =
        row->remote_checksum && !row->remote_checksum->empty() && *row->remote_checksum == checksum;
    return equals_remote ? SyncStatus::Synced : SyncStatus::Conflict;
  }
  return row->remote_id ? SyncStatus::LocalNewer : SyncStatus::LocalOnly;
}

GoneDecision decide_local_gone(const SyncStateRecord& row) {
  if (!row.remote_id) {
    return {GoneAction::ForgetRow};
  }
  if (!row.is_hydrated) {
    // Its contents were never written here: the platform removed the
    // placeholder (unregistering the sync root does) or never made one.
    // A user's deletion of a placeholder reaches the service through the
    // provider's delete callback instead.
    return {GoneAction::FetchAgain, row.status == SyncStatus::RemoteOnly ? SyncStatus::RemoteOnly
                                                                         : SyncStatus::RemoteNewer};
  }
  switch (row.status) {
    case SyncStatus::Synced:
    case SyncStatus::LocalNewer:
    case SyncStatus::LocalOnly:
    case SyncStatus::Uploading:
      return {GoneAction::DeleteRemote};
    case SyncStatus::RemoteOnly:
      return {GoneAction::FetchAgain, SyncStatus::RemoteOnly};
    case SyncStatus::RemoteNewer:
    case SyncStatus::Conflict:
    case SyncStatus::Downloading:
      return {GoneAction::FetchAgain, SyncStatus::RemoteNewer};
    case SyncStatus::Error:
      // Which side failed is not recorded; only a file known to equal the
      // remote version may take the remote one with it.
      if (row.remote_checksum && *row.remote_checksum == row.local_checksum) {
        return {GoneAction::DeleteRemote};
      }
      return {GoneAction::FetchAgain, SyncStatus::RemoteNewer};
  }
  return {GoneAction::FetchAgain, SyncStatus::RemoteNewer};
}

bool local_file_gone(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    return true;  // also when a parent is not a folder
  }
  if (ec || status.type() == std::filesystem::file_type::none) {
    return false;
  }
  return status.type() != std::filesystem::file_type::regular;
}

bool absent_with_its_disk(const std::filesystem::path& sync_folder, std::string_view key,
                          const std::vector<std::string>& mount_points) {
  for (const std::string& mount : mount_points) {
    const bool below =
        key.size() > mount.size() && key.starts_with(mount) && key[mount.size()] == '/';
    if (below && !platform::is_mount_point(sync_folder / path_from_utf8(mount))) {
      return true;
    }
  }
  return false;
}

}  // namespace vx
