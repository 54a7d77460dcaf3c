// CloudProvider: the sync folder as a connected Cloud Files sync root, from
// registration to teardown. start() runs once during start-up on the main
// thread and shutdown() once at exit; between them callbacks arrive on
// platform threads and attribute changes on the watcher's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "api/session_access.h"
#include "cloud_provider/provider_platform.h"
#include "cloud_provider/remote_files.h"
#include "cloud_provider/sync_root_callbacks.h"
#include "config/config.h"
#include "db/state_store.h"

namespace vx {
class RuntimeHandle;
}

namespace vx::cloud_provider {

class CloudProvider {
 public:
  // Brings the sync root up for `config.sync_folder`, with an API client of
  // its own for `config.api_url` that takes its tokens from `session`.
  // nullptr iff the drive letter is to be used instead: Cloud Files is
  // unavailable or a step failed (logged). Failing to build the HTTP client
  // ends the process.
  static std::unique_ptr<CloudProvider> start(const Config& config, StateStore store,
                                              const RuntimeHandle& runtime,
                                              std::shared_ptr<SessionAccess> session,
                                              ProviderPlatform platform);

  // As start, with the service reached through what `make_remote` builds;
  // it is called only once Cloud Files is known to be available.
  static std::unique_ptr<CloudProvider> start_with(
      const std::filesystem::path& sync_folder, StateStore store,
      const std::function<std::shared_ptr<RemoteFiles>()>& make_remote, ProviderPlatform platform);

  CloudProvider(const CloudProvider&) = delete;
  CloudProvider& operator=(const CloudProvider&) = delete;
  // Shuts down if that has not happened yet.
  ~CloudProvider();

  // Disconnects, stops the watcher and waits until nothing else holds the
  // callbacks, then removes the registration and the navigation-pane
  // entries. Only the first call does anything.
  void shutdown();

 private:
  struct WatcherLink;

  CloudProvider(ProviderPlatform platform, std::shared_ptr<SyncRootCallbacks> callbacks,
                platform::ConnectionKey key);
  void start_watcher();
  bool released(bool disconnected) const;

  ProviderPlatform platform_;
  std::shared_ptr<SyncRootCallbacks> callbacks_;
  platform::ConnectionKey key_;
  std::weak_ptr<WatcherLink> watcher_link_;
  std::unique_ptr<platform::AttributeWatch> watch_;
  bool shut_down_ = false;
};

}  // namespace vx::cloud_provider
