// The per-user folders that every location of the client derives from.
#pragma once

#include <filesystem>
#include <optional>

namespace vx::platform {

enum class KnownFolder {
  RoamingAppData,  // settings that follow the user (Linux: $XDG_CONFIG_HOME, ~/.config)
  LocalAppData,    // per-machine data (Linux: $XDG_DATA_HOME, ~/.local/share)
  Profile,         // the user's home folder (Linux: $HOME)
};

// The folder's absolute path, or nullopt iff the OS cannot tell where it is.
// An empty or relative value of the variable that redirects a folder counts
// as unset. Looks the folder up again on every call and creates nothing.
// Safe to call from any thread that does not change the environment.
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

}  // namespace vx::platform
