// ProviderMode: how the sync folder is offered to the user for this run,
// decided once at start-up and undone at shutdown. CloudFiles when the
// provider started, LegacyDrive when a drive letter was mapped instead,
// NoDrive when neither (syncing still runs on the plain folder).
#pragma once

#include <memory>
#include <optional>

#include "api/session_access.h"
#include "cloud_provider/cloud_provider.h"
#include "cloud_provider/provider_platform.h"
#include "config/config.h"
#include "db/state_store.h"
#include "vfs/legacy_drive.h"

namespace vx {
class RuntimeHandle;
}

namespace vx::cloud_provider {

class ProviderMode {
 public:
  enum class Kind { CloudFiles, LegacyDrive, NoDrive };

  // Starts the provider, reaching the service through `session`; when it
  // yields the drive-letter outcome, maps a drive letter onto
  // `config.sync_folder` instead. Never fails: what cannot be set up is
  // logged and the next mode down is taken.
  static ProviderMode start(const Config& config, StateStore store, const RuntimeHandle& runtime,
                            std::shared_ptr<SessionAccess> session, ProviderPlatform platform,
                            const vfs::DrivePlatform& drives);

  // The mode that follows a provider start's outcome (`provider` null: the
  // drive-letter outcome).
  static ProviderMode after_provider_start(std::unique_ptr<CloudProvider> provider,
                                           const std::filesystem::path& sync_folder,
                                           const vfs::DrivePlatform& drives);

  Kind kind() const;
  // The engine's flag: true exactly for CloudFiles.
  bool cloud_filter() const { return kind() == Kind::CloudFiles; }
  // The mapped letter in LegacyDrive mode.
  std::optional<char> drive_letter() const;

  // Takes the provider down or removes the drive letter; nothing for NoDrive.
  // Only the first call does anything.
  void shutdown();

 private:
  ProviderMode(std::unique_ptr<CloudProvider> provider, std::optional<vfs::LegacyDrive> drive)
      : provider_(std::move(provider)), drive_(std::move(drive)) {}

  std::unique_ptr<CloudProvider> provider_;
  std::optional<vfs::LegacyDrive> drive_;
};

}  // namespace vx::cloud_provider
