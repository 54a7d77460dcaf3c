/*
 * Bundles the real platform services with a thread-blocking sleep, and builds the icon reference
 * from the executable's path.
 */
#include "cloud_provider/provider_platform.h"

#include <thread>

#include "text/path_text.h"

namespace vx::cloud_provider {

ProviderPlatform system_provider_platform(std::filesystem::path executable) {
  // The initializers are positional, so their order must follow the field order of
  // ProviderPlatform.
  return {
      platform::make_system_sync_root_manager(),
      platform::make_process_user_sid_source(),
      platform::make_user_registry(),
      platform::make_system_cloud_files(),
      platform::make_system_placeholder_converter(),
      platform::make_system_attribute_watcher(),
      std::move(executable),
      [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
  };
}

std::string icon_resource(const ProviderPlatform& platform) {
  return path_utf8_lossy(platform.executable) + ",0";
}

}  // namespace vx::cloud_provider
