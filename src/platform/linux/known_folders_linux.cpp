#include <cstdlib>
#include <string>

#include "platform/known_folders.h"

namespace vx::platform {
namespace {

// An environment variable's value when it is an absolute path. A relative
// one is invalid by the XDG base-directory rule, and a relative $HOME would
// put the folders wherever the process happens to run, so both count as
// unset.
std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  std::filesystem::path path(value);
  if (!path.is_absolute()) {
    return std::nullopt;
  }
  return path;
}

// The XDG base-directory rule: $variable, else $HOME/fallback.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
  if (auto path = env_path(variable)) {
    return path;
  }
  if (auto home = env_path("HOME")) {
    return *home / fallback;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::RoamingAppData:
      return xdg_folder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::LocalAppData:
      return xdg_folder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::Profile:
      return env_path("HOME");
  }
  return std::nullopt;
}

}  // namespace vx::platform
