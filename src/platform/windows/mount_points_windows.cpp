/*
 * Tells whether a folder is the root of a mounted volume by asking Windows for the volume root
 * that holds the folder and comparing the two paths, both ending in a backslash and without regard
 * to case; a failed call gives false.
 */
#include <windows.h>

#include <cwctype>
#include <string>

#include "platform/mount_points.h"

namespace vx::platform {
namespace {

std::wstring with_separator(std::wstring path) {
  if (path.empty() || path.back() != L'\\') {
    path += L'\\';
  }
  return path;
}

bool same_ignoring_case(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_mount_point(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(folder, ec);
  if (ec) {
    return false;
  }
  const std::wstring path = with_separator(absolute.native());
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  // A folder on which a volume is mounted is that volume's own path.
  std::wstring volume(path.size() + MAX_PATH, L'\0');
  if (!GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return false;
  }
  // Cuts the buffer at the terminator; the padding zeros left after it would otherwise make the
  // sizes differ in the comparison.
  volume.resize(wcslen(volume.c_str()));
  return same_ignoring_case(with_separator(volume), path);
}

}  // namespace vx::platform
