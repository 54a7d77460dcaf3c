// The tray menu's fixed layout: fifteen rows, top to bottom, with the label
// and enabled state each row has when it is created.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/tray_host.h"

namespace vx::tray {

// A row's position in the menu, counted from 1. Rows 2, 8, 11 and 14 are
// separators.
enum class MenuRow : std::size_t {
  Status = 1,
  Login = 3,
  Code = 4,
  Cancel = 5,
  SyncNow = 6,
  Pause = 7,
  Folder = 9,
  Dashboard = 10,
  Settings = 12,
  Logout = 13,
  Quit = 15,
};

inline constexpr std::size_t kMenuRows = 15;

inline constexpr std::string_view kLoginLabel = "Login to VELLUMOX...";
inline constexpr std::string_view kLoggingInLabel = "Logging in...";
inline constexpr std::string_view kCancelLabel = "Cancel Login";
inline constexpr std::string_view kSyncNowLabel = "Sync Now";
inline constexpr std::string_view kPauseLabel = "Pause Syncing";
inline constexpr std::string_view kResumeLabel = "Resume Syncing";
inline constexpr std::string_view kFolderLabel = "Open Vellumox Folder";
inline constexpr std::string_view kDashboardLabel = "Open Web Dashboard";
inline constexpr std::string_view kSettingsLabel = "Settings";
inline constexpr std::string_view kLogoutLabel = "Logout";
inline constexpr std::string_view kQuitLabel = "Quit Vellumox";

// The host's index of a row, and back. row_at() is empty for separators
// and indexes outside the menu.
platform::TrayItemIndex index_of(MenuRow row);
std::optional<MenuRow> row_at(platform::TrayItemIndex index);

// The menu as created, before any sign-in state is applied.
std::vector<platform::TrayMenuItem> initial_menu();

}  // namespace vx::tray
