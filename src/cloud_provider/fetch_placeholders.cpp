// fetch_placeholders: a directory of the sync root is listed for the first
// time. Remote files that belong directly in it and have no local entry yet
// become placeholders carrying their remote id.
#include <fmt/format.h>

#include <system_error>

#include "cloud_provider/callback_paths.h"
#include "cloud_provider/sync_root_callbacks.h"
#include "log/log.h"
#include "log/log_targets.h"
#include "sync/remote_name.h"
#include "text/path_text.h"
#include "text/utf8.h"

namespace vx::cloud_provider {
namespace {

constexpr std::string_view kEpochCursor = "1970-01-01T00:00:00Z";

std::string_view parent_of(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

std::string_view last_component(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

platform::PlaceholderCreateInfo placeholder_for(const RemoteFile& file) {
  platform::PlaceholderCreateInfo info;
  info.name = std::string(last_component(file.file_name));
  info.file_identity.assign(file.id.begin(), file.id.end());
  info.file_size = file.file_size;
  info.attributes = platform::kFileAttributeNormal;
  info.mark_in_sync = true;
  info.supersede = true;
  return info;
}

// Finishes the platform's request without adding anything, so the listing
// shows the local entries at once; the directory stays open to a later
// population.
void answer_empty(platform::CloudFileTicket& ticket, std::uint32_t status) {
  (void)ticket.transfer_placeholders({}, 0, false, status);
}

}  // namespace

std::vector<platform::PlaceholderCreateInfo> SyncRootCallbacks::placeholders_for(
    const std::string& dir_key, const DeltaResponse& delta) const {
  std::vector<platform::PlaceholderCreateInfo> placeholders;
  for (const auto& file : delta.changed) {
    if (parent_of(file.file_name) != dir_key) {
      continue;
    }
    // The service is not trusted to name a place inside the folder, nor to
    // send an identity the platform can store.
    const auto place = local_path_for(sync_folder_, file.file_name);
    if (!place || !is_safe_remote_name(file.file_name) ||
        file.id.size() > platform::kMaxFileIdentityBytes) {
      log::warn(log::kProviderFilter,
                "fetch_placeholders: skipping remote file {:?} (unusable name or id of {} bytes)",
                utf8_lossy(file.file_name), file.id.size());
      continue;
    }
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(*place, ec))) {
      continue;
    }
    placeholders.push_back(placeholder_for(file));
  }
  return placeholders;
}

void SyncRootCallbacks::fetch_placeholders(const platform::CloudFileRequest& request,
                                           platform::CloudFileTicket& ticket) {
  const auto shown = path_utf8_lossy(request.path);
  const auto dir_key = key_of(request.path).value_or(std::string());
  log::debug(log::kProviderFilter, "fetch_placeholders: dir={} (rel={})", shown, dir_key);

  auto cursor = store_.get_cursor();
  auto delta = remote_->get_delta(cursor ? *cursor : std::string(kEpochCursor));
  if (!delta) {
    log::warn(log::kProviderFilter, "fetch_placeholders: API offline, showing local files only: {}",
              delta.error().display());
    answer_empty(ticket, platform::kCloudStatusSuccess);
    return;
  }
  const auto placeholders = placeholders_for(dir_key, *delta);
  if (placeholders.empty()) {
    answer_empty(ticket, platform::kCloudStatusSuccess);
    return;
  }
  log::debug(log::kProviderFilter, "fetch_placeholders: creating {} placeholders in {}",
             placeholders.size(), shown);
  auto sent =
      ticket.transfer_placeholders(placeholders, static_cast<std::int64_t>(placeholders.size()),
                                   true, platform::kCloudStatusSuccess);
  if (!sent) {
    log::error(log::kProviderFilter, "fetch_placeholders: pass_with_placeholder failed: {}",
               sent.error().display());
    answer_empty(ticket, platform::kCloudStatusInvalidRequest);
  }
}

}  // namespace vx::cloud_provider
