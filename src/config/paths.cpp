#include "config/paths.h"

#include <system_error>

#include "platform/known_folders.h"
#include "platform/private_files.h"
#include "text/path_text.h"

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
    return err(SyncError::io(path_utf8_lossy(data), made.error()));
  }
  return data;
}

SyncResult<void> make_config_dir_private() {
  VX_TRY_ASSIGN(auto dir, config_dir());
  if (auto made = platform::make_private(dir); !made) {
    return err(SyncError::io(path_utf8_lossy(dir), made.error()));
  }
  return {};
}

}  // namespace vx
