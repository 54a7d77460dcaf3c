/*
 * Writes and removes the registry entries that show the sync folder in Explorer's navigation pane.
 * Setup creates each key and sets its values through small helpers that attach a description to
 * the system error, and it returns at the first failure. Removal uses the same key constants but
 * carries on after a failure, so it can also clear up after a partial setup.
 */
#include "cloud_provider/nav_pane.h"

#include <memory>
#include <string>
#include <system_error>

#include "cloud_provider/sync_root_id.h"
#include "log/log.h"
#include "log/log_targets.h"
#include "text/path_text.h"

namespace vx::cloud_provider {
namespace {

using platform::RegistryKey;

// The paths name no hive; the `UserRegistry` passed in determines where they are rooted.
// `kProviderClsid` is a compile-time constant, so it is ready when these strings are built at
// start-up.
const std::string kClsidKey =
    std::string("Software\\Classes\\CLSID\\") + std::string(kProviderClsid);
const std::string kNameSpaceKey =
    std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\") +
    std::string(kProviderClsid);
constexpr std::string_view kHideDesktopIconsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";
// The shell's own folder implementation, which the entry delegates to.
constexpr std::string_view kShellFolderDelegate = "{0E5AAE11-A475-4c5b-AB00-C66DE400274E}";

// The caller owns the returned key and can go on writing to it. `failure` names the step in the
// error, which the system error alone would not reveal.
Result<std::unique_ptr<RegistryKey>, ProviderError> create(platform::UserRegistry& registry,
                                                           std::string_view path,
                                                           std::string_view failure) {
  auto key = registry.create_key(path);
  if (!key) {
    return err(ProviderError(std::string(failure), key.error()));
  }
  return std::move(key).value();
}

Result<void, ProviderError> set_string(RegistryKey& key, std::string_view name,
                                       std::string_view data, std::string_view failure) {
  auto done = key.set_string(name, data);
  if (!done) {
    return err(ProviderError(std::string(failure), done.error()));
  }
  return {};
}

Result<void, ProviderError> set_dword(RegistryKey& key, std::string_view name, std::uint32_t data,
                                      std::string_view failure) {
  auto done = key.set_dword(name, data);
  if (!done) {
    return err(ProviderError(std::string(failure), done.error()));
  }
  return {};
}

// Explorer reads the path in its own process, where a relative path would have another meaning.
// With C:\work as the current directory, "sync" becomes C:\work\sync. If that fails, the path is
// used as given.
std::string full_path_text(const std::filesystem::path& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return path_utf8_lossy(ec ? path : absolute);
}

}  // namespace

// Fills in the class under its CLSID key first and only then lists it in the desktop namespace.
// Repeating the call with another folder or icon replaces the earlier values.
Result<void, ProviderError> setup_navigation_pane(platform::UserRegistry& registry,
                                                  const std::filesystem::path& sync_folder,
                                                  std::string_view icon) {
  VX_TRY_ASSIGN(auto clsid, create(registry, kClsidKey, "failed to create CLSID key"));
  VX_TRY(set_string(*clsid, "", kProviderName, "failed to set CLSID default value"));

  VX_TRY_ASSIGN(auto default_icon,
                create(registry, kClsidKey + "\\DefaultIcon", "failed to create DefaultIcon key"));
  VX_TRY(set_string(*default_icon, "", icon, "failed to set icon"));

  // 1 pins the entry, which is what makes it appear in the navigation pane's tree.
  VX_TRY(set_dword(*clsid, "System.IsPinnedToNameSpaceTree", 1,
                   "failed to set IsPinnedToNameSpaceTree"));
  VX_TRY(set_dword(*clsid, "SortOrderIndex", 0x42, "failed to set SortOrderIndex"));

  // The class brings no DLL of its own: shell32 is named as its server, and the Instance key below
  // picks the shell class that does the work.
  VX_TRY_ASSIGN(auto server, create(registry, kClsidKey + "\\InProcServer32",
                                    "failed to create InProcServer32 key"));
  VX_TRY(set_string(*server, "", "%systemroot%\\system32\\shell32.dll",
                    "failed to set InProcServer32"));

  VX_TRY_ASSIGN(auto instance,
                create(registry, kClsidKey + "\\Instance", "failed to create Instance key"));
  VX_TRY(set_string(*instance, "CLSID", kShellFolderDelegate, "failed to set Instance CLSID"));

  // The delegate is generic, and this bag tells it which folder to show.
  VX_TRY_ASSIGN(auto bag, create(registry, kClsidKey + "\\Instance\\InitPropertyBag",
                                 "failed to create InitPropertyBag key"));
  VX_TRY(set_dword(*bag, "Attributes", 0x11, "failed to set Attributes"));
  VX_TRY(set_string(*bag, "TargetFolderPath", full_path_text(sync_folder),
                    "failed to set TargetFolderPath"));

  VX_TRY_ASSIGN(auto shell_folder,
                create(registry, kClsidKey + "\\ShellFolder", "failed to create ShellFolder key"));
  VX_TRY(set_dword(*shell_folder, "FolderValueFlags", 0x28, "failed to set FolderValueFlags"));
  VX_TRY(
      set_dword(*shell_folder, "Attributes", 0xF080004D, "failed to set ShellFolder Attributes"));

  // Listing the class makes it visible to Explorer, so this follows the class entries. An earlier
  // failure returns before this point and adds no listing for a half-written class.
  VX_TRY_ASSIGN(auto name_space,
                create(registry, kNameSpaceKey, "failed to create Desktop NameSpace key"));
  VX_TRY(set_string(*name_space, "", kProviderName, "failed to set NameSpace value"));

  // A desktop namespace entry would also show as a desktop icon. The value named after the class,
  // set to 1, hides that icon and leaves the navigation pane entry.
  VX_TRY_ASSIGN(auto hide,
                create(registry, kHideDesktopIconsKey, "failed to create HideDesktopIcons key"));
  VX_TRY(set_dword(*hide, kProviderClsid, 1, "failed to set hide desktop icon"));

  log::info(log::kProviderNavPane, "navigation pane configured for: {}",
            path_utf8_lossy(sync_folder));
  return {};
}

// Each of the three steps runs whatever became of the one before.
void remove_navigation_pane(platform::UserRegistry& registry) {
  // Takes the subkeys with it, including DefaultIcon, Instance and ShellFolder.
  if (auto removed = registry.delete_tree(kClsidKey); !removed) {
    log::warn(log::kProviderNavPane, "could not remove CLSID key: {}", removed.error().display());
  }
  if (auto removed = registry.delete_tree(kNameSpaceKey); !removed) {
    log::warn(log::kProviderNavPane, "could not remove Desktop NameSpace key: {}",
              removed.error().display());
  }
  // This key also holds the settings of other desktop icons, so only the provider's own value is
  // deleted, not the tree. Opening instead of creating avoids leaving a new key behind if there
  // was none.
  if (auto hide = registry.open_key_for_write(kHideDesktopIconsKey)) {
    (void)(*hide)->delete_value(kProviderClsid);
  }
  log::info(log::kProviderNavPane, "navigation pane entries cleaned up");
}

}  // namespace vx::cloud_provider
