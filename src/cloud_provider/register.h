// Registering the sync folder with the system as this provider's cloud
// sync root for the current user, and removing that registration again.
#pragma once

#include <filesystem>
#include <string>

#include "cloud_provider/provider_error.h"
#include "cloud_provider/provider_platform.h"
#include "error/result.h"

namespace vx::cloud_provider {

// Registers `sync_folder` unless a root with this user's identifier is
// registered already, which is left unchanged (whatever folder it names).
// Creates the folder when nothing exists at its path.
Result<void, ProviderError> register_sync_root(const ProviderPlatform& platform,
                                               const std::filesystem::path& sync_folder);

// Removes the registration (if any), then the navigation-pane entries.
// Fails iff the identifier cannot be built or a registration exists and
// cannot be removed; the navigation pane is then left alone.
Result<void, ProviderError> unregister_sync_root(const ProviderPlatform& platform);

// The "--unregister" clean-up: unregister_sync_root, with the outermost
// message as the error. Touches neither configuration nor database, so it
// may run beside a running client.
Result<void, std::string> unregister_all(const ProviderPlatform& platform);

}  // namespace vx::cloud_provider
