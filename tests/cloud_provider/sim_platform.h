// The provider's platform assembled from simulators, with every knob in
// reach of the test.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "cloud_provider/provider_platform.h"
#include "platform/sim/sim_attribute_watcher.h"
#include "platform/sim/sim_cloud_files.h"
#include "platform/sim/sim_placeholder_converter.h"
#include "platform/sim/sim_sync_root_manager.h"
#include "platform/sim/sim_user_registry.h"
#include "platform/sim/sim_user_sid.h"

namespace vx::testing {

// Every member is a shared pointer, so a copy and the result of platform() refer to the same
// simulators. Tests rely on this when they assign a prepared SimPlatform to another, or change a
// simulator after the provider has started.
struct SimPlatform {
  std::shared_ptr<platform::sim::SimSyncRootManager> sync_roots =
      std::make_shared<platform::sim::SimSyncRootManager>();
  // The tests spell this SID out in the sync root id they expect, so both must change together.
  std::shared_ptr<platform::sim::SimUserSidSource> user_sid =
      std::make_shared<platform::sim::SimUserSidSource>("S-1-5-21-1-2-3-1001");
  std::shared_ptr<platform::sim::SimUserRegistry> registry =
      std::make_shared<platform::sim::SimUserRegistry>();
  std::shared_ptr<platform::sim::SimCloudFiles> cloud_files =
      std::make_shared<platform::sim::SimCloudFiles>();
  std::shared_ptr<platform::sim::SimPlaceholderConverter> placeholders =
      std::make_shared<platform::sim::SimPlaceholderConverter>();
  std::shared_ptr<platform::sim::SimAttributeWatcher> attribute_watcher =
      std::make_shared<platform::sim::SimAttributeWatcher>();
  // Every wait shutdown asked for; the hook runs on each one.
  std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
      std::make_shared<std::vector<std::chrono::milliseconds>>();
  // Holds an empty function at first. The extra pointer lets a test install its hook after
  // platform() has been called.
  std::shared_ptr<std::function<void()>> on_sleep = std::make_shared<std::function<void()>>();

  cloud_provider::ProviderPlatform platform() const {
    return {sync_roots,
            user_sid,
            registry,
            cloud_files,
            placeholders,
            attribute_watcher,
            "C:\\Program Files\\Vellumox\\vellumox-sync.exe",
            [sleeps = sleeps, hook = on_sleep](std::chrono::milliseconds delay) {
              // Records the delay without waiting, and does so before the hook runs, so a hook can
              // count its own wait.
              sleeps->push_back(delay);
              // Calling an empty std::function would throw.
              if (*hook) {
                (*hook)();
              }
            }};
  }
};

}  // namespace vx::testing
