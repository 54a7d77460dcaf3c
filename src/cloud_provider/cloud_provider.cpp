/*
 * Connects the sync folder to the system's cloud-files service and takes it down again. Starting
 * checks support, registers the sync root, sets up the navigation pane, connects the callbacks,
 * starts the attribute watcher and converts existing files; a null result means the legacy drive
 * is used instead. Shutting down disconnects, stops the watcher, waits for the callbacks to be let
 * go, then unregisters. That wait rests on reference counts, so a further lasting copy of the
 * callbacks pointer would keep it from ending.
 */
#include "cloud_provider/cloud_provider.h"

#include "api/api_client.h"
#include "cloud_provider/api_remote_files.h"
#include "cloud_provider/convert_existing.h"
#include "cloud_provider/nav_pane.h"
#include "cloud_provider/register.h"
#include "log/log.h"
#include "log/log_targets.h"

namespace vx::cloud_provider {
namespace {

constexpr std::chrono::milliseconds kReleaseCheckInterval{150};

// A query that fails counts as not supported.
bool cloud_files_supported(platform::SyncRootManager& manager) {
  auto supported = manager.is_supported();
  return supported && *supported;
}

}  // namespace

// What the watcher's callback holds: the watcher has let go of the
// callbacks exactly when this is gone.
struct CloudProvider::WatcherLink {
  std::shared_ptr<SyncRootCallbacks> callbacks;
};

std::unique_ptr<CloudProvider> CloudProvider::start(const Config& config, StateStore store,
                                                    const RuntimeHandle& runtime,
                                                    std::shared_ptr<SessionAccess> session,
                                                    ProviderPlatform platform) {
  return start_with(
      config.sync_folder, std::move(store),
      [&] {
        // Runs only once support is confirmed, so no client is built when the legacy drive is
        // used.
        return make_api_remote_files(ApiClient::create(runtime, config.api_url, session), runtime);
      },
      std::move(platform));
}

std::unique_ptr<CloudProvider> CloudProvider::start_with(
    const std::filesystem::path& sync_folder, StateStore store,
    const std::function<std::shared_ptr<RemoteFiles>()>& make_remote, ProviderPlatform platform) {
  if (!cloud_files_supported(*platform.sync_roots)) {
    log::info(log::kProvider, "Cloud Filter API not supported, using legacy drive");
    return nullptr;
  }
  auto remote = make_remote();

  auto connect = [&]() -> Result<std::unique_ptr<CloudProvider>, ProviderError> {
    if (auto registered = register_sync_root(platform, sync_folder); !registered) {
      return err(
          std::move(registered).error().wrap("cloud provider: sync root registration failed"));
    }
    if (auto pinned =
            setup_navigation_pane(*platform.registry, sync_folder, icon_resource(platform));
        !pinned) {
      return err(std::move(pinned).error().wrap("cloud provider: navigation pane setup failed"));
    }
    // The callbacks own the store from here on. `store` is moved out, so connect() must run only
    // once.
    auto callbacks = std::make_shared<SyncRootCallbacks>(sync_folder, std::move(store), remote);
    auto key = platform.cloud_files->connect_sync_root(
        sync_folder, callbacks, {.require_process_info = true, .require_full_file_path = true});
    if (!key) {
      return err(ProviderError("cloud provider: CfConnectSyncRoot failed", key.error()));
    }
    // The pointer is moved, not copied, because released() later expects callbacks_ to be the last
    // owner.
    return std::unique_ptr<CloudProvider>(
        new CloudProvider(std::move(platform), std::move(callbacks), *key));
  };
  auto provider = connect();
  if (!provider) {
    log::warn(log::kProvider, "cloud provider init failed, falling back to legacy drive: {}",
              provider.error().display());
    return nullptr;
  }
  (*provider)->start_watcher();
  log::info(log::kProvider, "cloud provider connected to sync root");
  convert_existing_files(*(*provider)->platform_.placeholders, sync_folder);
  log::info(log::kProvider, "cloud provider initialized");
  return std::move(provider).value();
}

CloudProvider::CloudProvider(ProviderPlatform platform,
                             std::shared_ptr<SyncRootCallbacks> callbacks,
                             platform::ConnectionKey key)
    : platform_(std::move(platform)), callbacks_(std::move(callbacks)), key_(key) {}

CloudProvider::~CloudProvider() {
  shutdown();
}

void CloudProvider::start_watcher() {
  // The local link ends with this function and watcher_link_ does not keep it alive, so the
  // callback handed to the watcher decides how long it lives.
  auto link = std::make_shared<WatcherLink>(WatcherLink{callbacks_});
  watcher_link_ = link;
  auto watch = platform_.attribute_watcher->watch(
      callbacks_->sync_folder(),
      [link](std::vector<std::filesystem::path> paths) { link->callbacks->state_changed(paths); });
  // Without a watcher the provider still runs; watch_ stays empty and shutdown() skips the stop
  // request.
  if (!watch) {
    log::warn(log::kProvider, "cloud provider: attribute watcher not started: {}",
              watch.error().display());
    return;
  }
  watch_ = std::move(watch).value();
}

// A count of 1 means that only callbacks_ is left: the connection's reference and the watcher's
// link have both gone.
bool CloudProvider::released(bool disconnected) const {
  // A root that failed to disconnect may still hold the callbacks; then
  // only the watcher is waited for.
  return disconnected ? callbacks_.use_count() == 1 : watcher_link_.expired();
}

void CloudProvider::shutdown() {
  if (shut_down_) {
    return;
  }
  // Set before the work starts, so the destructor does nothing after an explicit shutdown().
  shut_down_ = true;
  log::info(log::kProvider, "cloud provider shutting down...");
  auto disconnected = platform_.cloud_files->disconnect_sync_root(key_);
  if (!disconnected) {
    log::warn(log::kProvider, "cloud provider: CfDisconnectSyncRoot failed: {}",
              disconnected.error().display());
  }
  if (watch_) {
    // This only asks the watcher to stop; the loop below waits for its callback to be let go
    // before watch_ and callbacks_ are dropped.
    watch_->request_stop();
  }
  while (!released(disconnected.ok())) {
    platform_.sleep(kReleaseCheckInterval);
  }
  watch_.reset();
  callbacks_.reset();
  // Unregistering comes last, once the callbacks are released, and a failure is logged without
  // being passed on.
  if (auto removed = unregister_sync_root(platform_); !removed) {
    log::warn(log::kProvider, "cloud provider teardown error: {}", removed.error().display());
  }
}

}  // namespace vx::cloud_provider
