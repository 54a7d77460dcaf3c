// The platform facilities the provider runs on, in one bundle. Start-up
// takes the system's (system_provider_platform); tests assemble their own
// from platform/sim.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/attribute_watcher.h"
#include "platform/cloud_files.h"
#include "platform/placeholder_conversion.h"
#include "platform/sync_root_manager.h"
#include "platform/user_registry.h"
#include "platform/user_sid.h"

namespace vx::cloud_provider {

using SleepFunction = std::function<void(std::chrono::milliseconds)>;

struct ProviderPlatform {
  std::shared_ptr<platform::SyncRootManager> sync_roots;
  std::shared_ptr<platform::UserSidSource> user_sid;
  std::shared_ptr<platform::UserRegistry> registry;
  std::shared_ptr<platform::CloudFiles> cloud_files;
  std::shared_ptr<platform::PlaceholderConverter> placeholders;
  std::shared_ptr<platform::AttributeWatcher> attribute_watcher;
  // The running program; its first icon stands for the sync root.
  std::filesystem::path executable;
  // How shutdown waits between its checks.
  SleepFunction sleep;
};

// The system's facilities, with a real sleep.
ProviderPlatform system_provider_platform(std::filesystem::path executable);

// "{executable},0": the program's first icon as a resource reference.
std::string icon_resource(const ProviderPlatform& platform);

}  // namespace vx::cloud_provider
