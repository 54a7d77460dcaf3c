// The shell's known folders. %APPDATA%, %LOCALAPPDATA% and %USERPROFILE%
// take precedence when set to an absolute path, so a test (or a user) can
// redirect them, as XDG variables do on Linux.
#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/known_folders.h"

namespace vx::platform {
namespace {

std::optional<std::filesystem::path> environment_folder(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (value == nullptr || *value == L'\0') {
    return std::nullopt;
  }
  std::filesystem::path path(value);
  if (!path.is_absolute()) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::filesystem::path> shell_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && path != nullptr && *path != L'\0') {
    folder = std::filesystem::path(path);
  }
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::filesystem::path> lookup(const wchar_t* variable, REFKNOWNFOLDERID id) {
  if (auto folder = environment_folder(variable)) {
    return folder;
  }
  return shell_folder(id);
}

}  // namespace

std::optional<std::filesystem::path> known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::RoamingAppData:
      return lookup(L"APPDATA", FOLDERID_RoamingAppData);
    case KnownFolder::LocalAppData:
      return lookup(L"LOCALAPPDATA", FOLDERID_LocalAppData);
    case KnownFolder::Profile:
      return lookup(L"USERPROFILE", FOLDERID_Profile);
  }
  return std::nullopt;
}

}  // namespace vx::platform
