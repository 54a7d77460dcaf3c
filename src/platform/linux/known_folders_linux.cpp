#include <cstdlib>
#include <string>

#include "platform/known_folders.h"

namespace vx::platform {
namespace {

// An environment variable's value, or nullopt when it is unset or empty.
std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(value);
}

// The XDG base-directory rule: an absolute $variable, else $HOME/fallback.
// A relative value is invalid by that rule and ignored.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
  if (auto path = env_path(variable); path && path->is_absolute()) {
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
