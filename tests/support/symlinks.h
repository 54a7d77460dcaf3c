// Symbolic links for tests, on every OS. Linux always makes them. Windows
// makes them for a user allowed to (developer mode, or an elevated
// process); Wine answers success to CreateSymbolicLinkW and makes nothing.
// Tests check symlinks_supported() and leave out the cases they cannot set
// up, saying so.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx::testing {

inline constexpr const char* kNoSymlinks =
    "this system makes no symbolic links (Wine's CreateSymbolicLinkW makes none)";

namespace detail {

// True iff `link` was made, as a link.
inline bool try_link(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
  std::error_code ec;
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (std::filesystem::is_directory(target, ec)) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) {
    return false;
  }
  // The link's own attributes: they are not followed.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
#endif
}

}  // namespace detail

// Asks the system once, with a link in a folder of its own.
inline bool symlinks_supported() {
  static const bool supported = [] {
    TempFolder folder("vx-links-");
    return detail::try_link(folder.path() / "missing", folder.path() / "link");
  }();
  return supported;
}

// Makes `link` a symbolic link to `target` (a folder link when `target` is a
// folder). A failure fails the test.
// REQUIRES: symlinks_supported().
inline void make_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  EXPECT_TRUE(detail::try_link(target, link)) << "cannot link " << link << " to " << target;
}

}  // namespace vx::testing
