/*
 * Registers the sync folder as a sync root for the current user and removes that registration
 * again. Both directions derive the same identifier from the user's SID and ask the platform
 * whether it is known before changing anything. Platform failures come back as a ProviderError
 * that keeps the system's message as its cause.
 */
#include "cloud_provider/register.h"

#include <system_error>

#include "cloud_provider/nav_pane.h"
#include "cloud_provider/sync_root_id.h"
#include "log/log.h"
#include "log/log_targets.h"
#include "product.h"
#include "text/path_text.h"

namespace vx::cloud_provider {
namespace {

// Values of the system's registration policies.
constexpr std::uint32_t kHydrationFull = 2;
constexpr std::uint32_t kHydrationAllowFullRestart = 8;
constexpr std::uint32_t kPopulationFull = 1;

// Only the identifier, path and icon vary between calls; the policies and flags are fixed here,
// and a root that is already registered does not pick up changes to them.
platform::SyncRootRegistration registration_for(const ProviderPlatform& platform, std::string id,
                                                const std::filesystem::path& sync_folder) {
  platform::SyncRootRegistration registration;
  registration.id = std::move(id);
  registration.path = sync_folder;
  registration.display_name = std::string(kProviderName);
  registration.icon_resource = icon_resource(platform);
  registration.version = std::string(kProductVersion);
  registration.hydration_policy = kHydrationFull;
  registration.hydration_policy_modifier = kHydrationAllowFullRestart;
  registration.population_policy = kPopulationFull;
  registration.show_siblings_as_group = false;
  registration.allow_pinning = true;
  return registration;
}

// Registered, not registered (the platform's not-found answer), or the
// failed question.
Result<bool, platform::OsError> is_registered(platform::SyncRootManager& manager,
                                              const std::string& id) {
  auto found = manager.get_sync_root_information(id);
  if (found) {
    return true;
  }
  // Not-found is a valid answer to the question, so it must not be reported as an error; otherwise
  // a first registration could never go ahead.
  if (found.error().code == platform::kHresultNotFound) {
    return false;
  }
  return err(found.error());
}

}  // namespace

Result<void, ProviderError> register_sync_root(const ProviderPlatform& platform,
                                               const std::filesystem::path& sync_folder) {
  VX_TRY_ASSIGN(auto id, current_sync_root_id(*platform.user_sid));
  auto registered = is_registered(*platform.sync_roots, id);
  if (!registered) {
    return err(ProviderError("failed to check sync root registration", registered.error()));
  }
  // Returning here also skips the folder creation below, so an existing registration does not
  // bring back a deleted folder.
  if (*registered) {
    log::info(log::kProviderRegister, "sync root already registered");
    return {};
  }
  // A file at that path is left for the storage-folder check to refuse.
  std::error_code ec;
  // symlink_status does not follow links, so a link with a missing target counts as existing and
  // no folder is created. The error code of this query is not read; create_directories sets it
  // anew.
  if (!std::filesystem::exists(std::filesystem::symlink_status(sync_folder, ec))) {
    std::filesystem::create_directories(sync_folder, ec);
    if (ec) {
      return err(
          ProviderError("failed to create sync folder",
                        platform::OsError{static_cast<std::uint32_t>(ec.value()), ec.message()}));
    }
  }
  // Opening the folder first gives a path that is not a usable directory its own error message,
  // before anything is registered.
  auto folder = platform.sync_roots->open_storage_folder(sync_folder);
  if (!folder) {
    return err(
        ProviderError("failed to set sync root path (is it a valid directory?)", folder.error()));
  }
  auto done = platform.sync_roots->register_sync_root(registration_for(platform, id, sync_folder));
  if (!done) {
    return err(ProviderError("CfRegisterSyncRoot failed", done.error()));
  }
  log::info(log::kProviderRegister, "sync root registered: {} -> {}", kProviderName,
            path_utf8_lossy(sync_folder));
  return {};
}

Result<void, ProviderError> unregister_sync_root(const ProviderPlatform& platform) {
  VX_TRY_ASSIGN(auto id, current_sync_root_id(*platform.user_sid));
  auto registered = is_registered(*platform.sync_roots, id);
  // A failed query is handled like an absent root, so the navigation pane is still cleaned up.
  if (registered && *registered) {
    auto removed = platform.sync_roots->unregister_sync_root(id);
    if (!removed) {
      // Leaving here keeps the navigation-pane entries while the root is still registered.
      return err(ProviderError("failed to unregister sync root", removed.error()));
    }
    log::info(log::kProviderRegister, "sync root unregistered");
  } else {
    log::warn(log::kProviderRegister, "sync root was not registered, nothing to unregister");
  }
  remove_navigation_pane(*platform.registry);
  return {};
}

Result<void, std::string> unregister_all(const ProviderPlatform& platform) {
  auto done = unregister_sync_root(platform);
  if (!done) {
    // display() drops the system's cause; chain() would include it.
    return err(done.error().display());
  }
  return {};
}

}  // namespace vx::cloud_provider
