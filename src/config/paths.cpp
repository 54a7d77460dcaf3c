#include "config/paths.h"

#include <system_error>

#include "platform/known_folders.h"
#include "platform/lossy_text.h"
#include "platform/private_files.h"

namespace vx {

SyncResult<std::filesystem::path> config_dir() {
  using platform::KnownFolder;
  const auto roaming = platform::known_folder(KnownFolder::RoamingAppData);
  // Only the roaming folder is used, but a user whose local folder cannot be
  // resolved has a broken profile, and nothing should be written into it.
  const auto local = platform::known_folder(KnownFolder::LocalAppData);
  if (!roaming || !local) {
    return err(SyncError::config("Cannot resolve OS config directory"));
  }
  return *roaming / "vellumox" / "Vellumox Sync" / "config";
}

SyncResult<std::filesystem::path> config_path() {
  VX_TRY_ASSIGN(auto dir, config_dir());
  return dir / "config.toml";
}

SyncResult<std::filesystem::path> data_dir() {
  VX_TRY_ASSIGN(auto dir, config_dir());
  auto data = dir / "data";
  if (auto made = platform::create_private_folders(data); !made) {
    return err(SyncError::io(display_path(data), made.error()));
  }
  return data;
}

SyncResult<void> make_config_dir_private() {
  VX_TRY_ASSIGN(auto dir, config_dir());
  if (auto made = platform::make_private(dir); !made) {
    return err(SyncError::io(display_path(dir), made.error()));
  }
  return {};
}

std::string display_path(const std::filesystem::path& path) {
  try {
    const auto text = path.u8string();
    return {text.begin(), text.end()};
  } catch (const std::exception&) {  // a Windows name with an unpaired surrogate
    return platform::path_utf8_lossy(path);
  }
}

}  // namespace vx
