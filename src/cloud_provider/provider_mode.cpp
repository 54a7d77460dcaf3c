/*
 * Settles how the sync folder is presented for this run and undoes it at shutdown. The provider is
 * started first, and the pointer that comes back decides the rest: non-null ends the choice, null
 * leads to an attempt at a drive letter. At most one of the two members is therefore set, and the
 * query methods and shutdown only look at which one it is.
 */
#include "cloud_provider/provider_mode.h"

#include "log/log.h"

namespace vx::cloud_provider {

ProviderMode ProviderMode::start(const Config& config, StateStore store,
                                 const RuntimeHandle& runtime,
                                 std::shared_ptr<SessionAccess> session, ProviderPlatform platform,
                                 const vfs::DrivePlatform& drives) {
  auto provider = CloudProvider::start(config, std::move(store), runtime, std::move(session),
                                       std::move(platform));
  return after_provider_start(std::move(provider), config.sync_folder, drives);
}

ProviderMode ProviderMode::after_provider_start(std::unique_ptr<CloudProvider> provider,
                                                const std::filesystem::path& sync_folder,
                                                const vfs::DrivePlatform& drives) {
  if (provider) {
    return ProviderMode(std::move(provider), std::nullopt);
  }
  auto mounted = vfs::LegacyDrive::mount(sync_folder, drives);
  if (!mounted) {
    log::warn(log::kApp, "failed to mount legacy drive: {}", mounted.error());
    return ProviderMode(nullptr, std::nullopt);
  }
  // A mount can succeed and still hold no drive; this ends in NoDrive without the warning that an
  // error gets.
  if (!mounted->has_value()) {
    return ProviderMode(nullptr, std::nullopt);
  }
  log::info(log::kApp, "legacy drive mounted at {}:\\", (*mounted)->letter());
  return ProviderMode(nullptr, std::move(*mounted));
}

ProviderMode::Kind ProviderMode::kind() const {
  if (provider_) {
    return Kind::CloudFiles;
  }
  return drive_ ? Kind::LegacyDrive : Kind::NoDrive;
}

std::optional<char> ProviderMode::drive_letter() const {
  if (!drive_) {
    return std::nullopt;
  }
  return drive_->letter();
}

// Neither member is reset, so kind() gives the same answer after shutdown as before.
void ProviderMode::shutdown() {
  if (provider_) {
    provider_->shutdown();
  }
  if (drive_) {
    drive_->unmount();
  }
}

}  // namespace vx::cloud_provider
