// The sync folder's top-level entry in Explorer's navigation pane: a
// per-user shell-folder class that delegates to the shell's own folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "cloud_provider/provider_error.h"
#include "error/result.h"
#include "platform/user_registry.h"

namespace vx::cloud_provider {

inline constexpr std::string_view kProviderClsid = "{7B3A4E2D-1F8C-4A5B-9D6E-0C2F3A8B5D7E}";

// Writes every entry in a fixed order, overwriting earlier values. The
// first failure stops and is returned; entries written before it stay.
Result<void, ProviderError> setup_navigation_pane(platform::UserRegistry& registry,
                                                  const std::filesystem::path& sync_folder,
                                                  std::string_view icon);

// Deletes the entries; failures are only logged.
void remove_navigation_pane(platform::UserRegistry& registry);

}  // namespace vx::cloud_provider
